// CHelp_Page: the last page of the control sheet, holding a help sheet of two pages:
// "Environment" (which program and component files are in use, their versions and the two
// configuration files) and "Tech Support" (how to reach support). Nothing here changes the
// system.
#pragma once

#include <QLabel>
#include <QTabWidget>
#include <QWidget>

#include <map>
#include <string>

#include "Interfaces/KC5300CO.h"

class CEnvironment_Page : public QWidget {
 public:
  // The components whose files the page names, with the class whose registration gives the file.
  struct Component {
    const char* label;
    const char* classId;  // "{...}"
  };
  static const Component kComponents[3];

  explicit CEnvironment_Page(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetAppConfig(ILxAppConfig5Info* config) { m_config = config; }

  // The file registered for a class (its InProcServer32 default value), or "Not Found".
  static std::string RegisteredLocation(const std::string& classId);
  // The location (column 0) or version (column 1) text of a row, once gathered.
  QString Text(const QString& label, int column) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Gather();

  ComPtr<ILxAppConfig5Info> m_config;
  bool m_gathered = false;
  std::map<QString, std::pair<QLabel*, QLabel*>> m_texts;  // by row label: location, version
};

class CTechSupport_Page : public QWidget {
 public:
  explicit CTechSupport_Page(QWidget* parent = nullptr);
};

class CHelpSheet : public QTabWidget {
 public:
  explicit CHelpSheet(QWidget* parent = nullptr);
  void SetAppConfig(ILxAppConfig5Info* config) { m_environment->SetAppConfig(config); }
  CEnvironment_Page* Environment() const { return m_environment; }
  CTechSupport_Page* TechSupport() const { return m_techSupport; }

 private:
  void AddHelpPages();

  CEnvironment_Page* m_environment;
  CTechSupport_Page* m_techSupport;
};

class CHelp_Page : public QWidget {
 public:
  explicit CHelp_Page(QWidget* parent = nullptr);
  void SetAppConfig(ILxAppConfig5Info* config) { m_sheet->SetAppConfig(config); }
  CHelpSheet* HelpSheet() const { return m_sheet; }

 private:
  CHelpSheet* m_sheet;
};
