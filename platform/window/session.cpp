// Session changes from the login manager over the system message bus.
#include "platform/window/session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>

#include <unistd.h>

#include <memory>

#include "platform/window/window.h"

namespace {

const char kService[] = "org.freedesktop.login1";
const char kManagerPath[] = "/org/freedesktop/login1";
const char kManagerInterface[] = "org.freedesktop.login1.Manager";
const char kSessionInterface[] = "org.freedesktop.login1.Session";
const char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// Receives the bus signals of one session object and posts them to target_ as messages. Qt finds
// the slots by name, so the SLOT strings in Connect and Disconnect must change together with the
// slot signatures below.
class SessionSource : public QObject {
  Q_OBJECT

 public:
  SessionSource(WindowHandle target, QString path) : target_(target), path_(std::move(path)) {}

  bool Connect() {
    QDBusConnection bus = QDBusConnection::systemBus();
    bool ok = bus.connect(kService, path_, kSessionInterface, "Lock", this, SLOT(Locked()));
    // The connect call stands before "&& ok" so that Unlock is tried even when Lock failed. The
    // result of the PropertiesChanged connection is not counted: without it only the console codes
    // are missing.
    ok = bus.connect(kService, path_, kSessionInterface, "Unlock", this, SLOT(Unlocked())) && ok;
    bus.connect(kService, path_, kPropertiesInterface, "PropertiesChanged", this,
                SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    return ok;
  }

  void Disconnect() {
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.disconnect(kService, path_, kSessionInterface, "Lock", this, SLOT(Locked()));
    bus.disconnect(kService, path_, kSessionInterface, "Unlock", this, SLOT(Unlocked()));
    bus.disconnect(kService, path_, kPropertiesInterface, "PropertiesChanged", this,
                   SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
  }

  WindowHandle target() const { return target_; }

 private slots:
  void Locked() { WindowPost(target_, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0); }
  void Unlocked() { WindowPost(target_, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0); }
  void PropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // The signal can concern another interface of the same object, and changed holds only the
    // properties that changed, so both are checked before Active is read.
    if (interface != kSessionInterface) return;
    auto it = changed.find("Active");
    if (it == changed.end()) return;
    WindowPost(target_, WM_WTSSESSION_CHANGE, it->toBool() ? WTS_CONSOLE_CONNECT : WTS_CONSOLE_DISCONNECT, 0);
  }

 private:
  WindowHandle target_;
  QString path_;
};

// Non-null exactly while a window is registered. A second registration is refused until the first
// window unregisters.
std::unique_ptr<SessionSource> gSource;

}  // namespace

bool SessionNotificationsRegister(WindowHandle window) {
  if (!WindowSystemIsMainThread() || gSource) return false;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, "GetSessionByPID");
  // D-Bus arguments are typed and GetSessionByPID takes an unsigned 32-bit number, while pid_t is
  // signed; hence the cast.
  call << static_cast<uint32_t>(getpid());
  // Blocks the main thread, for 2000 ms at most.
  QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, 2000);
  if (!reply.isValid()) return false;
  auto source = std::make_unique<SessionSource>(window, reply.value().path());
  if (!source->Connect()) {
    // One of the two signals may have been connected, so both are undone before the source is
    // destroyed.
    source->Disconnect();
    return false;
  }
  gSource = std::move(source);
  return true;
}

void SessionNotificationsUnregister(WindowHandle window) {
  if (!WindowSystemIsMainThread() || !gSource || gSource->target() != window) return;
  gSource->Disconnect();
  gSource.reset();
}

#include "session.moc"
