/*
 * Builds the help tabs and fills the Environment page with file paths and versions. Construction
 * creates that page empty; its first show event runs Gather, which reads the registry, the
 * program's version and the configuration, and builds the labels. The configuration therefore has
 * to arrive before that first show, since later changes do not alter the texts. Text reads the
 * finished labels back by row name.
 */
#include "HelpPage.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace {

constexpr const char* kNotFound = "Not Found";
// A registered path longer than this does not fit the reading buffer and counts as not found.
constexpr std::size_t kLocationBufferBytes = 512;

}  // namespace

// The labels serve both as the visible names and as the keys under which Text finds the rows, so
// they must stay distinct from each other and from "ArdoApp", "Local" and "System".
const CEnvironment_Page::Component CEnvironment_Page::kComponents[3] = {
    {"KC5300CO", "{F3DBC177-218C-5FD3-B94E-7B606DDEA904}"},
    {"LxNotifyMgrObj", "{E02807A4-48BE-5A7A-B994-21F7189C278F}"},
    {"LxLocalDBObj", "{7F3D7A10-E134-5965-AB85-A3D8E56C9CCC}"},
};

// A missing key, a missing value and an overlong path all give the same "Not Found".
std::string CEnvironment_Page::RegisteredLocation(const std::string& classId) {
  const lx::RegistryKey key =
      lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\InProcServer32", KEY_READ);
  const std::optional<std::string> path = key ? key.ReadString("") : std::nullopt;
  // The added 1 counts the terminating NUL: a path of 511 bytes fits the 512, one of 512 bytes
  // does not.
  if (!path || path->size() + 1 > kLocationBufferBytes) return kNotFound;
  return *path;
}

void CEnvironment_Page::showEvent(QShowEvent* event) {
  // Gathering before the base call puts the labels in place when the page first appears.
  if (!m_gathered) Gather();
  QWidget::showEvent(event);
}

// The texts are gathered once, the first time the page is shown.
void CEnvironment_Page::Gather() {
  // Gather installs the page's layout, and a widget takes just one, so a second run must not
  // happen.
  m_gathered = true;
  auto* components = new QGroupBox("Components:", this);
  auto* grid = new QGridLayout(components);
  grid->addWidget(new QLabel("Name"), 0, 0);
  grid->addWidget(new QLabel("Version"), 0, 1);
  grid->addWidget(new QLabel("Location"), 0, 2);
  const auto addRow = [&](const QString& label, const std::string& location, const std::string& version) {
    // The headings fill row 0, so the count is also the next free row: the program lands in row 1
    // and the three components in rows 2 to 4.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label), row, 0);
    auto* versionLabel = new QLabel(QString::fromStdString(version));
    auto* locationLabel = new QLabel(QString::fromStdString(location));
    grid->addWidget(versionLabel, row, 1);
    grid->addWidget(locationLabel, row, 2);
    // The map holds plain pointers; the labels belong to the group box once its layout adopts
    // them.
    m_texts[label] = {locationLabel, versionLabel};
  };
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  std::string programVersion;
  CModuleVersionInfo().GetFileVersion(programVersion);
  addRow("ArdoApp", program.empty() ? kNotFound : program, programVersion);
  // The components are built into the program: a file registered for their classes carries no
  // version that could be read from here.
  for (const Component& component : kComponents) addRow(component.label, RegisteredLocation(component.classId), "");

  auto* files = new QGroupBox("Configuration Files:", this);
  auto* fileGrid = new QGridLayout(files);
  std::string local, remote;
  // Without a configuration both paths stay empty, and the rows appear with blank text.
  if (m_config) {
    m_config->GetLocalConfigFilePath(&local);
    m_config->GetRemoteConfigFilePath(&remote);
  }
  for (const auto& [label, path] : {std::pair<QString, std::string>{"Local", local}, {"System", remote}}) {
    const int row = fileGrid->rowCount();
    auto* pathLabel = new QLabel(QString::fromStdString(path));
    fileGrid->addWidget(new QLabel(label), row, 0);
    fileGrid->addWidget(pathLabel, row, 1);
    // These rows have no version label; Text checks for the null and returns an empty string for
    // column 1.
    m_texts[label] = {pathLabel, nullptr};
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(components);
  layout->addWidget(files);
  layout->addStretch();
}

QString CEnvironment_Page::Text(const QString& label, int column) const {
  const auto row = m_texts.find(label);
  // An unknown label, or a call before the page was first shown, gives an empty string. Any column
  // other than 0 means the version.
  if (row == m_texts.end()) return {};
  QLabel* text = column == 0 ? row->second.first : row->second.second;
  return text != nullptr ? text->text() : QString();
}

CTechSupport_Page::CTechSupport_Page(QWidget* parent) : QWidget(parent) {
  auto* text = new QLabel(
      "Quorvex Inc. Technical Support\n\n"
      "For help with the LX4000 control system, contact your Quorvex support representative\n"
      "with the versions shown on the Environment page and the log files of the controller\n"
      "and of this workstation.",
      this);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  (new QVBoxLayout(this))->addWidget(text);
}

CHelpSheet::CHelpSheet(QWidget* parent)
    : QTabWidget(parent), m_environment(new CEnvironment_Page(this)), m_techSupport(new CTechSupport_Page(this)) {
  AddHelpPages();
}

void CHelpSheet::AddHelpPages() {
  // The first tab added becomes the current one, so the help sheet opens on Environment.
  addTab(m_environment, "Environment");
  addTab(m_techSupport, "Tech Support");
}

CHelp_Page::CHelp_Page(QWidget* parent) : QWidget(parent), m_sheet(new CHelpSheet(this)) {
  (new QVBoxLayout(this))->addWidget(m_sheet);
}
