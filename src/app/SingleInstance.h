#pragma once

// One running instance per user. The first start listens on a local socket in
// the user's runtime directory (QStandardPaths::RuntimeLocation, 0700); a
// later start connects to it, hands over its link (or an empty message: "show
// the window") and ends once the running instance acknowledged it.
//
// Wire form, one message per connection: the payload's length (4 bytes, big
// endian), then the payload (UTF-8, at most kMaxMessageBytes); the running
// instance answers one byte, kAcknowledgement, once it took the message; the
// start that sent it answers one byte, kConfirmation, when the acknowledgement
// came in time, followed by the launcher's activation token of that start in
// the same wire form (its length, 4 bytes big endian, then the token: at most
// kMaxActivationTokenBytes of printable ASCII; length 0 when it has none), and
// only then does the running instance act on the message, handing on the
// token with it (a token that breaks these rules is dropped with a log line;
// the message is still acted on). A start that closes the connection after the
// confirmation alone, as earlier versions do, hands no token; a running
// instance of an earlier version reads the confirmation and drops the rest.
// A start that gave up waiting (the running instance was frozen a while)
// reports its failure and closes the connection without confirming: the
// running instance, resumed, finds the connection closed and drops the
// message (a log line), so that a link is acted on once, and never after its
// start said it failed.
//
// The running instance treats every message as untrusted text: the peer must
// be the same user (SO_PEERCRED); a message over the cap, cut short, not
// UTF-8 or not a link is dropped with a log line that names the reason only;
// bytes after the message are dropped, and the connection is closed after
// one message. A link goes out through linkReceived, an empty message through
// showRequested, each with the activation token that came with it (empty:
// none). At most kMaxPeers connections are served at once: one more
// is closed as soon as it is taken (one log line until the number falls
// again). When connections cannot be taken (no descriptor left), the socket
// keeps listening, the waiting connections stay queued, and taking them
// resumes kAcceptRetryMs later (a timer of startAppTimer), with a log line
// for the failure and one for the recovery.
//
// Two starts racing: a lock file beside the socket lets one of them at a time
// look for a running instance and, finding none, remove a stale socket file
// and listen; listening looks for a running instance once more first (a start
// that did not get the lock in time), and one that cannot listen looks again.
//
// One instance per data directory: the running instance holds a lock on a
// file of its data directory for the whole run (flock, so that it goes with
// the process however that ends). A start that reached no running instance
// and finds that lock held does not run on the same data.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class QLocalSocket;
class QSocketNotifier;

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxMessageBytes = 8192;
    static constexpr int kAcknowledgementTimeoutMs = 2000;
    static constexpr char kAcknowledgement = '\x01';
    static constexpr char kConfirmation = '\x02';
    // An activation token (xdg-activation, the launcher's XDG_ACTIVATION_TOKEN)
    // longer than this is not handed over.
    static constexpr qsizetype kMaxActivationTokenBytes = 1024;
    // A connection that has not sent its whole message by then is closed, and
    // one that has not confirmed it by then (from the acknowledgement) too.
    static constexpr int kMessageTimeoutMs = 5000;
    // Connections served at once.
    static constexpr int kMaxPeers = 8;
    // After connections could not be taken, the delay before trying again.
    static constexpr int kAcceptRetryMs = 1000;

    using Log = std::function<void(const QString&)>;

    enum class Outcome {
        Forwarded,    // a running instance took the message: this start ends
        Unanswered,   // a running instance listens but did not answer in time: this start ends too
        Listening,    // this start is the running instance
        Unavailable,  // neither (no runtime directory, refused by the peer, ...): run on alone
        DataInUse,    // no running instance answers, but one holds the data directory: this start ends
    };

    // "<runtime directory>/tessaryn.socket"; empty when the runtime directory
    // cannot be used (missing, not this user's, or open to others).
    static QString defaultSocketPath();

    // ownUid: the user whose peers are accepted (the process's own).
    SingleInstance(QString socketPath, Log log, uid_t ownUid = ::geteuid());
    ~SingleInstance() override;

    // Looks for a running instance and hands it the message (blocking, at
    // most kAcknowledgementTimeoutMs for its answer): Forwarded. None found:
    // Listening, and the lock stays taken until listen(). Needs no
    // application object.
    Outcome forwardOrHold(const QByteArray& message);

    // Looks for a running instance once more (one that started since gets
    // the message: Forwarded); none: removes a stale socket file and listens.
    // Releases the lock. Needs the application object.
    Outcome listen(const QByteArray& message);

    // Both steps.
    Outcome start(const QByteArray& message);

    // Takes the lock of the data directory (lockPath: a file in it) for as
    // long as this object lives; none when taken, or when no lock can be made
    // there (logged: this start goes on without it). Held by another process:
    // an instance that came to listen since gets the message (Forwarded or
    // Unanswered); otherwise DataInUse, logged. Call it before listen(): a
    // start that ends here never touches the socket.
    std::optional<Outcome> holdDataDirectory(const QString& lockPath, const QByteArray& message);

    // What a start that ends with DataInUse or Unanswered tells the user.
    static QString dataInUseText();

    // Stops listening and removes the socket file (before the application
    // object goes).
    void close();

    void setLog(Log log) { m_log = std::move(log); }

    // The launcher's activation token of this start, handed with its message
    // to a running instance (see above); one that is not a valid token
    // (isActivationToken) is not sent.
    void setActivationToken(QByteArray token);
    // Whether the text can be handed over as an activation token: 1 to
    // kMaxActivationTokenBytes bytes of printable ASCII.
    static bool isActivationToken(const QByteArray& token);

    bool isListening() const { return m_listening >= 0; }
    const QString& socketPath() const { return m_socketPath; }

    // The message's wire form.
    static QByteArray frame(const QByteArray& message);

signals:
    void linkReceived(const QUrl& link, const QString& activationToken);
    void showRequested(const QString& activationToken);

private:
    enum class ForwardResult { Delivered, NoServer, Unanswered, Refused };

    ForwardResult forward(const QByteArray& message);
    bool bindAndListen();
    void acceptConnections();
    void pauseAccepting(int error);
    void serve(int descriptor);
    void readMessage(QLocalSocket* socket);
    void readConfirmation(QLocalSocket* socket);
    void readActivationToken(QLocalSocket* socket);
    void actOn(QLocalSocket* socket, const QString& activationToken);
    void dropUnconfirmed(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& reason);
    void log(const QString& line) const;

    QString m_socketPath;
    Log m_log;
    uid_t m_ownUid;
    QByteArray m_activationToken;
    std::unique_ptr<QLockFile> m_lock;
    int m_dataLock = -1;  // descriptor of the data directory's lock file

    // The listening socket (-1: none), what tells when connections wait on
    // it, and the parent of the connections served.
    int m_listening = -1;
    std::unique_ptr<QSocketNotifier> m_waiting;
    std::unique_ptr<QObject> m_peers;
    int m_peerCount = 0;
    bool m_overCapLogged = false;
    bool m_acceptFailing = false;
    std::unique_ptr<AppTimer> m_acceptRetry;
};
