/*
 * Lets one process find and drive a window of another over a local socket named after the window
 * class. On the serving side ListenForClass opens the socket, ServeConnection reads requests line
 * by line, and Answer turns each into a call on a window of this process. On the calling side
 * FindRemoteWindow sends FIND and wraps the number it gets back in a handle, while CallRemote
 * carries that and later requests, each over a connection of its own.
 */
#include "remote_window.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "message_pump.h"
#include "names.h"
#include "win/debug.h"
#include "win/paths.h"

namespace ui::detail {
namespace {

constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 5000;

std::map<std::string, QPointer<QLocalServer>>& Servers() {
  static std::map<std::string, QPointer<QLocalServer>> servers;
  return servers;
}

// Folding the name first lets both sides reach the same path whatever case they use. Other bytes
// become a percent sign and two hex digits, so "Main Window" gives window-main%20window, and a
// slash, written %2F, cannot lead out of the folder.
std::string SocketPath(const std::string& className) {
  std::string name = "window-";
  for (unsigned char c : FoldName(className)) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  return (win::RuntimeFolder() / name).string();
}

// The kernel names the user of the connected process, so nothing the peer writes takes part in the
// check. A failed query counts as a foreign user.
bool PeerIsOurUser(QLocalSocket* socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                 &size) != 0) {
    return false;
  }
  return peer.uid == geteuid();
}

bool ShowCommandAllowed(int command) {
  return command == SW_RESTORE || command == SW_SHOW || command == SW_SHOWNORMAL;
}

// The reply is one number as text. "0" stands for a refusal, an unknown window or an unknown
// operation, but also for a real result of zero, so the caller cannot tell these apart.
std::string Answer(const std::string& className, const std::string& request) {
  std::istringstream in(request);
  std::string op;
  std::uint64_t id = 0;
  in >> op;
  if (op == "FIND") {
    std::vector<CWnd*> windows = TopLevelWindowsOfClass(className);
    return std::to_string(windows.empty() ? 0 : HandleNumber(windows.front()->GetSafeHwnd()));
  }
  in >> id;
  HWND hwnd = HandleFromNumber(id);
  CWnd* window = LocalWindow(hwnd);
  if (!window) return "0";
  if (op == "POST" || op == "SEND") {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (!(in >> message >> wParam >> lParam) || !window->AcceptsRemoteMessage(message)) return "0";
    if (op == "POST") return PostMessage(hwnd, message, wParam, lParam) ? "1" : "0";
    return std::to_string(window->SendMessage(message, wParam, lParam));
  }
  if (op == "SHOW") {
    int command = 0;
    if (!(in >> command) || !ShowCommandAllowed(command)) return "0";
    return window->ShowWindow(command) ? "1" : "0";
  }
  if (op == "ICONIC") return window->IsIconic() ? "1" : "0";
  if (op == "POPUP") return std::to_string(HandleNumber(GetLastActivePopup(hwnd)));
  if (op == "FOREGROUND") return SetForegroundWindow(hwnd) ? "1" : "0";
  return "0";
}

void ServeConnection(const std::string& className, QLocalSocket* socket) {
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!PeerIsOurUser(socket)) {
    socket->abort();
    return;
  }
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [className, socket] {
    // One readyRead can bring several requests or only part of one; a partial line stays in the
    // buffer until its end arrives.
    while (socket->canReadLine()) {
      const std::string request = socket->readLine().trimmed().toStdString();
      const std::string reply = Answer(className, request) + "\n";
      socket->write(reply.data(), static_cast<qint64>(reply.size()));
      socket->flush();
    }
  });
}

bool AnswersOnSocket(const std::string& path) {
  QLocalSocket probe;
  probe.connectToServer(QString::fromStdString(path));
  return probe.waitForConnected(kConnectMs);
}

}  // namespace

bool ListenForClass(const std::string& className) {
  const std::string key = FoldName(className);
  QPointer<QLocalServer>& server = Servers()[key];
  if (server && server->isListening()) return true;
  if (!MessagePump::Instance()) return false;
  const std::string path = SocketPath(className);
  // The pump as parent ties the server's life to the Qt application; should the pump delete it,
  // the QPointer in the table turns null and a later call starts afresh.
  auto* created = new QLocalServer(MessagePump::Instance());
  created->setSocketOptions(QLocalServer::UserAccessOption);
  if (!created->listen(QString::fromStdString(path))) {
    // A socket left by a process that ended is taken over; a live one is not.
    if (AnswersOnSocket(path)) {
      OutputDebugStringA(
          ("[ui] window class already answered by another process: " + className + "\n").c_str());
      delete created;
      return false;
    }
    // The leftover socket file would make the second listen fail like the first, so it has to go
    // before the retry.
    QLocalServer::removeServer(QString::fromStdString(path));
    if (!created->listen(QString::fromStdString(path))) {
      delete created;
      return false;
    }
  }
  QObject::connect(created, &QLocalServer::newConnection, created, [created, className] {
    while (QLocalSocket* socket = created->nextPendingConnection())
      ServeConnection(className, socket);
  });
  server = created;
  return true;
}

void StopListeningIfUnused(const std::string& className) {
  if (!TopLevelWindowsOfClass(className).empty()) return;
  auto it = Servers().find(FoldName(className));
  if (it == Servers().end()) return;
  // The entry can hold null, because ListenForClass makes it before it knows whether listening
  // will succeed.
  if (it->second) {
    it->second->close();
    delete it->second.data();
  }
  Servers().erase(it);
}

std::optional<std::string> CallRemote(const RemoteWindow& remote, const std::string& request) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(remote.socketPath));
  if (!socket.waitForConnected(kConnectMs)) return std::nullopt;
  const std::string line = request + "\n";
  socket.write(line.data(), static_cast<qint64>(line.size()));
  if (!socket.waitForBytesWritten(kConnectMs)) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole reply: if a first piece arrives after 3000 ms, the next wait
  // gets the remaining 2000. The calling thread is blocked meanwhile.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReplyMs);
  while (!socket.canReadLine()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) return std::nullopt;
  }
  return socket.readLine().trimmed().toStdString();
}

HWND FindRemoteWindow(const std::string& className) {
  RemoteWindow remote{SocketPath(className), 0};
  std::optional<std::string> reply = CallRemote(remote, "FIND");
  if (!reply) return nullptr;
  // A reply of "0", or one that does not begin with a number, gives 0 and so no handle.
  remote.remoteId = std::strtoull(reply->c_str(), nullptr, 10);
  return remote.remoteId ? AddRemoteWindow(remote) : nullptr;
}

}  // namespace ui::detail
