// The test programs' windows have no desktop session to talk to. Yet under a real X display Qt's
// GUI library asks for the session bus (its accessibility bridge, on the first accessibility
// query of a widget), and the first ask starts Qt's D-Bus connection thread: the connection's
// names and the wake-up descriptor of that thread's GLib main context then reach the
// user-interface thread under Qt's and GLib's own locks, which ThreadSanitizer cannot see in the
// uninstrumented libraries, and they look unordered in frames of ours. In a Qt test program of
// the ThreadSanitizer build this definition comes before the library's for every caller: the
// session bus is never connected (a connection without a name is not connected and asks nothing
// of Qt's connection manager), so the bridge stays idle as on a machine without a session, and
// no D-Bus thread starts. None of the system's code uses Qt's D-Bus module.
#include <QDBusConnection>

QDBusConnection QDBusConnection::sessionBus() { return QDBusConnection(QString()); }
