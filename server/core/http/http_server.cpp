#include "http_server.h"

#include <QFile>
#include <QUrl>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tovik::service {

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kBadRequest = R"({"ok":false,"error":"bad_request","message":"Request failed"})";
const QByteArray kTooLarge = R"({"ok":false,"error":"too_large","message":"Request failed"})";

HttpResponse failure(int status, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

// One request while it is read: its head, the body so far, and what was decided early.
struct RequestState {
    HttpRequest request;
    bool bad = false;      // refused at the head: answered at once
    bool tooLarge = false; // the body is read and dropped, then refused
    std::optional<HttpResponse> early;
    bool queued = false;                // handed to a worker; the connection waits suspended
    std::optional<HttpResponse> answer; // the worker's answer, sent once the connection resumes
};

struct Job {
    MHD_Connection* connection;
    RequestState* state;
};

// A connection and the time by which its current phase must be over; none while its request
// is being answered.
struct Tracked {
    int fd = -1;
    Clock::time_point deadline;
    bool answering = false;
    bool cut = false;
};

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QString pemError(const QByteArray& cert, const QByteArray& key)
{
    // GnuTLS itself, as the server will use it: a key that does not belong to the
    // certificate, or one that needs a password, is found now.
    gnutls_certificate_credentials_t creds = nullptr;
    if (gnutls_certificate_allocate_credentials(&creds) != GNUTLS_E_SUCCESS)
        return QStringLiteral("TLS could not be prepared");
    const gnutls_datum_t c{reinterpret_cast<unsigned char*>(const_cast<char*>(cert.constData())),
                           unsigned(cert.size())};
    const gnutls_datum_t k{reinterpret_cast<unsigned char*>(const_cast<char*>(key.constData())), unsigned(key.size())};
    const int rc = gnutls_certificate_set_x509_key_mem2(creds, &c, &k, GNUTLS_X509_FMT_PEM, nullptr, 0);
    gnutls_certificate_free_credentials(creds);
    if (rc >= 0)
        return {};
    if (rc == GNUTLS_E_CERTIFICATE_KEY_MISMATCH)
        return QStringLiteral("the TLS certificate does not match its key");
    if (key.contains("ENCRYPTED"))
        return QStringLiteral("the TLS key is encrypted: give the service an unencrypted key, readable by its "
                              "user alone");
    return QStringLiteral("the TLS certificate or key is not valid PEM (%1)")
        .arg(QString::fromUtf8(gnutls_strerror(rc)));
}

} // namespace

struct HttpServer::Impl {
    HttpHandler handler;
    HttpHeadCheck headCheck;
    HttpLimits limits;
    QByteArray tlsCert;
    QByteArray tlsKey;
    MHD_Daemon* daemon = nullptr;

    std::mutex mutex;
    std::unordered_map<MHD_Connection*, Tracked> connections;
    std::condition_variable wake;
    bool stopping = false;
    std::thread reaper;

    // Requests are answered by workers, not by the threads that read the sockets, in two lanes:
    // sign-ins and password checks (about 100 ms of hashing each) have workers of their own, so
    // a crowd of them, a stranger's guesses included, never keeps a till's sync waiting.
    struct Lane {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Job> jobs;
        bool closed = false;
        std::vector<std::thread> workers;
    };
    Lane fast;
    Lane slow;

    static bool hashesPasswords(const QString& path)
    {
        return path.startsWith(QLatin1String("/api/auth/")) || path == QLatin1String("/api/account/email")
               || path == QLatin1String("/api/account/delete");
    }

    // False once the server stops: the caller answers at once instead.
    static bool enqueue(Lane& lane, const Job& job)
    {
        std::lock_guard lock(lane.mutex);
        if (lane.closed)
            return false;
        lane.jobs.push_back(job);
        lane.ready.notify_one();
        return true;
    }

    void work(Lane& lane)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(lane.mutex);
                lane.ready.wait(lock, [&lane] { return lane.closed || !lane.jobs.empty(); });
                if (lane.jobs.empty())
                    return; // closed and drained
                job = lane.jobs.front();
                lane.jobs.pop_front();
            }
            job.state->answer = handler(job.state->request);
            MHD_resume_connection(job.connection);
        }
    }

    void startLane(Lane& lane, unsigned count)
    {
        lane.closed = false;
        for (unsigned i = 0; i < std::max(1u, count); ++i)
            lane.workers.emplace_back([this, &lane] { work(lane); });
    }

    static void stopLane(Lane& lane)
    {
        {
            std::lock_guard lock(lane.mutex);
            lane.closed = true;
        }
        lane.ready.notify_all();
        for (std::thread& w : lane.workers)
            w.join();
        lane.workers.clear();
    }

    void track(MHD_Connection* c, std::chrono::seconds within, bool answering)
    {
        std::lock_guard lock(mutex);
        auto it = connections.find(c);
        if (it == connections.end())
            return;
        it->second.deadline = Clock::now() + within;
        it->second.answering = answering;
    }

    // Cuts connections whose head or body did not arrive in time: the socket is shut down
    // and the library closes the connection on its next look at it.
    void reap()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            wake.wait_for(lock, std::chrono::milliseconds(250));
            const auto now = Clock::now();
            for (auto& [connection, t] : connections) {
                if (!t.answering && !t.cut && now > t.deadline) {
                    t.cut = true;
                    ::shutdown(t.fd, SHUT_RDWR);
                }
            }
        }
    }

    static void onConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code)
    {
        auto* self = static_cast<Impl*>(cls);
        std::lock_guard lock(self->mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            Tracked t;
            t.fd = info ? info->connect_fd : -1;
            t.deadline = Clock::now() + std::chrono::seconds(self->limits.headSeconds);
            self->connections.emplace(c, t);
        } else {
            self->connections.erase(c);
        }
    }

    static void onCompleted(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode)
    {
        auto* self = static_cast<Impl*>(cls);
        delete static_cast<RequestState*>(*state);
        *state = nullptr;
        // The next request on a kept-alive connection has its own head deadline.
        self->track(c, std::chrono::seconds(self->limits.headSeconds), false);
    }

    static MHD_Result send(MHD_Connection* c, const HttpResponse& r)
    {
        MHD_Response* response = MHD_create_response_from_buffer(
            size_t(r.body.size()), const_cast<char*>(r.body.constData()), MHD_RESPMEM_MUST_COPY);
        if (!response)
            return MHD_NO;
        const QByteArray type = r.contentType + "; charset=utf-8";
        MHD_add_response_header(response, "Content-Type", type.constData());
        MHD_add_response_header(response, "Cache-Control", "no-store");
        const MHD_Result queued = MHD_queue_response(c, unsigned(r.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    // Acknowledges what arrived at once. Clients such as Qt's write a POST's head and body
    // apart with Nagle's algorithm on: the body waits for the head's acknowledgement, which
    // Linux would otherwise delay by 40 ms, on every request. The flag does not stay set, so
    // it is set again on each piece read.
    static void quickAck(MHD_Connection* c)
    {
#ifdef TCP_QUICKACK
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info)
            return;
        int one = 1;
        ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
        Q_UNUSED(c);
#endif
    }

    static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                                    size_t valueSize)
    {
        auto* state = static_cast<RequestState*>(cls);
        // A NUL inside a name or value would cut it short below: refused.
        if (!key || std::strlen(key) != keySize || (value && std::strlen(value) != valueSize)) {
            state->bad = true;
            return MHD_NO;
        }
        const QByteArray name = QByteArray(key, qsizetype(keySize)).toLower();
        const QByteArray text = value ? QByteArray(value, qsizetype(valueSize)).trimmed() : QByteArray();
        if (name == "content-length" && state->request.headers.contains(name)
            && state->request.headers.value(name) != text)
            state->bad = true; // two lengths that disagree
        state->request.headers.insert(name, text);
        return MHD_YES;
    }

    static MHD_Result collectArgument(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                                      size_t valueSize)
    {
        auto* parts = static_cast<std::pair<RequestState*, QByteArray*>*>(cls);
        if (!key || std::strlen(key) != keySize || (value && std::strlen(value) != valueSize)) {
            parts->first->bad = true;
            return MHD_NO;
        }
        QByteArray& query = *parts->second;
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(QString::fromUtf8(key, qsizetype(keySize)));
        if (value)
            query += '=' + QUrl::toPercentEncoding(QString::fromUtf8(value, qsizetype(valueSize)));
        return MHD_YES;
    }

    // The head of a request has arrived: parse what the handler needs, decide what can be
    // decided before the body.
    static RequestState* begin(Impl* self, MHD_Connection* c, const char* url, const char* method)
    {
        auto* state = new RequestState;
        HttpRequest& r = state->request;
        r.method = QByteArray(method);
        r.path = QString::fromUtf8(url);
        MHD_get_connection_values_n(c, MHD_HEADER_KIND, &Impl::collectHeader, state);
        QByteArray query;
        std::pair<RequestState*, QByteArray*> parts{state, &query};
        MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, &Impl::collectArgument, &parts);
        r.query = QUrlQuery(QString::fromLatin1(query));
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            char text[INET6_ADDRSTRLEN] = {};
            const sockaddr* addr = info->client_addr;
            if (addr && addr->sa_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
            else if (addr && addr->sa_family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
            r.peer = QByteArray(text);
        }
        if (r.path.contains(QChar(0)))
            state->bad = true;
        if (r.headers.contains("transfer-encoding"))
            state->bad = true; // bodies come with their length
        const QByteArray length = r.headers.value("content-length");
        qsizetype declared = 0;
        if (!length.isNull()) {
            if (!isDigits(length) || length.size() > 15)
                state->bad = true;
            else
                declared = length.toLongLong();
        }
        if (state->bad)
            return state;
        if (declared > self->limits.maxBodyBytes)
            state->tooLarge = true;
        else if (declared > self->limits.headCheckFromBytes && self->headCheck)
            state->early = self->headCheck(r);
        return state;
    }

    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                                const char* data, size_t* size, void** stateSlot)
    {
        auto* self = static_cast<Impl*>(cls);
        auto* state = static_cast<RequestState*>(*stateSlot);
        quickAck(c);
        if (!state) {
            *stateSlot = state = begin(self, c, url, method);
            self->track(c, std::chrono::seconds(self->limits.bodySeconds), false);
            // Answered at once, without reading the body; the connection closes after.
            if (state->bad)
                return send(c, failure(400, kBadRequest));
            if (state->early)
                return send(c, *state->early);
            return MHD_YES;
        }
        if (*size > 0) {
            if (!state->tooLarge) {
                state->request.body.append(data, qsizetype(*size));
                if (state->request.body.size() > self->limits.maxBodyBytes) {
                    state->tooLarge = true;
                    state->request.body = QByteArray();
                }
            }
            // Read and dropped, so the client sees the answer rather than a reset.
            *size = 0;
            return MHD_YES;
        }
        if (state->answer)
            return send(c, *state->answer);
        if (state->queued)
            return MHD_YES;
        self->track(c, std::chrono::seconds(0), true);
        if (state->tooLarge)
            return send(c, failure(413, kTooLarge));
        state->queued = true;
        MHD_suspend_connection(c);
        Lane& lane = hashesPasswords(state->request.path) ? self->slow : self->fast;
        if (!enqueue(lane, {c, state})) {
            state->answer = failure(503, R"({"ok":false,"error":"server_error","message":"Server error"})");
            MHD_resume_connection(c);
        }
        return MHD_YES;
    }
};

HttpServer::HttpServer(HttpHandler handler, HttpHeadCheck headCheck, HttpLimits limits)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    m_impl->headCheck = std::move(headCheck);
    m_impl->limits = limits;
}

HttpServer::~HttpServer() { stop(); }

QString HttpServer::useTls(const QString& certFile, const QString& keyFile)
{
    QFile certIn(certFile);
    QFile keyIn(keyFile);
    if (!certIn.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the certificate ") + certFile;
    if (!keyIn.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the key ") + keyFile;
    const QByteArray cert = certIn.readAll();
    const QByteArray key = keyIn.readAll();
    const QString error = pemError(cert, key);
    if (!error.isEmpty())
        return error;
    // The library keeps pointers to these for as long as it runs: NUL-terminated copies.
    m_impl->tlsCert = cert + '\0';
    m_impl->tlsKey = key + '\0';
    return {};
}

QString HttpServer::listen(const QHostAddress& address, quint16 port)
{
    Impl& d = *m_impl;
    sockaddr_storage bind{};
    socklen_t bindSize = 0;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
#ifdef __linux__
    flags |= MHD_USE_EPOLL;
#else
    flags |= MHD_USE_POLL;
#endif
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&bind);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &v6, sizeof v6);
        bindSize = sizeof *a;
        flags |= MHD_USE_IPv6;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&bind);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        bindSize = sizeof *a;
    }
    Q_UNUSED(bindSize);
    if (!d.tlsCert.isEmpty())
        flags |= MHD_USE_TLS;
    // A few threads read and write the sockets; the workers answer.
    const unsigned threads = std::clamp(d.limits.threads / 4, 1u, 4u);
    MHD_OptionItem tls[] = {
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(d.tlsCert.constData())},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(d.tlsKey.constData())},
        {MHD_OPTION_END, 0, nullptr},
    };
    MHD_OptionItem none[] = {{MHD_OPTION_END, 0, nullptr}};
    d.daemon = MHD_start_daemon(
        flags, port, nullptr, nullptr, &Impl::onRequest, &d, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&bind),
        MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, d.limits.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, d.limits.maxPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, d.limits.idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(64 * 1024), MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, &d, MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, &d,
        MHD_OPTION_ARRAY, d.tlsCert.isEmpty() ? none : tls, MHD_OPTION_END);
    if (!d.daemon)
        return QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(port);
    d.stopping = false;
    d.reaper = std::thread([&d] { d.reap(); });
    const unsigned workers = std::max(1u, d.limits.threads);
    d.startLane(d.fast, workers);
    d.startLane(d.slow, std::max(1u, workers / 2));
    return {};
}

quint16 HttpServer::port() const
{
    if (!m_impl->daemon)
        return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_impl->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void HttpServer::stop()
{
    Impl& d = *m_impl;
    if (d.reaper.joinable()) {
        {
            std::lock_guard lock(d.mutex);
            d.stopping = true;
        }
        d.wake.notify_all();
        d.reaper.join();
    }
    // Every request handed over is answered (and its connection resumed) before the library
    // stops; later ones are answered at once.
    Impl::stopLane(d.fast);
    Impl::stopLane(d.slow);
    if (d.daemon) {
        MHD_stop_daemon(d.daemon);
        d.daemon = nullptr;
    }
}

} // namespace tovik::service
