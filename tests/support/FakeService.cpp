#include "FakeService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tallyfern {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often a waiting answer looks whether its client left.
constexpr auto kPoll = 10ms;
// More than the client's parallel connections to one host, so that a few held answers and idle
// kept-alive connections never starve the others.
constexpr std::size_t kWorkers = 16;

struct FakeService::Sync {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

struct FakeService::Gate::State {
    std::shared_ptr<Sync> sync;
    bool open = false;
};

struct FakeService::EventStream::State {
    std::shared_ptr<Sync> sync;
    std::deque<QByteArray> pending;
    bool closed = false;
    bool dropped = false;
};

namespace {

QByteArray pathOf(const QByteArray& target)
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.first(mark);
}

std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray toBytes(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// httplib adds these to every request it parses; no client sent them.
bool isPseudoHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// httplib does not hand out a request's socket. The server's side of a connection is the socket
// whose own port is the service's and whose peer port is the client's; with it a held answer can
// notice the client leaving, and shutdown can break connections that httplib would keep waiting on.
std::vector<int> serverSockets(quint16 port, std::optional<int> peerPort = std::nullopt)
{
    std::vector<int> found;
    DIR* directory = opendir("/proc/self/fd");
    if (!directory)
        return found;
    while (const dirent* entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(directory))
            continue;
        sockaddr_in own {}, peer {};
        socklen_t length = sizeof own;
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&own), &length) != 0 || own.sin_family != AF_INET
            || ntohs(own.sin_port) != port)
            continue;
        length = sizeof peer;
        if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        if (!peerPort || ntohs(peer.sin_port) == *peerPort)
            found.push_back(int(fd));
    }
    closedir(directory);
    return found;
}

int serverSocket(quint16 port, int peerPort)
{
    const std::vector<int> sockets = serverSockets(port, peerPort);
    return sockets.empty() ? -1 : sockets.front();
}

bool peerLeft(int socket)
{
    if (socket < 0)
        return false;
    pollfd watched { socket, POLLRDHUP, 0 };
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// Only shuts the socket down: httplib still owns it and closes it when its worker finishes.
void breakConnection(int socket)
{
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

// Resets the connection as a network failure would, without closing the socket httplib owns.
void resetConnection(int socket)
{
    if (socket < 0)
        return;
    sockaddr unspecified {};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(socket, &unspecified, sizeof unspecified);
}

} // namespace

struct FakeService::Impl {
    std::shared_ptr<Sync> sync = std::make_shared<Sync>();
    std::deque<Route> routes;
    std::vector<Request> records;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> finished { true };
    quint16 port = 0;

    // Listens on `port`, or on a free one when it is 0; false when it cannot.
    bool startListening(quint16 onPort);
    // Stops listening and breaks off every open connection; returns once the server has ended.
    void stopListening();

    void serve(const httplib::Request& request, httplib::Response& response);
    std::optional<Answer> takeAnswer(const QByteArray& method, const QByteArray& target);
    bool holdBack(const Answer& answer, int peerPort);
    void respond(const Answer& answer, int peerPort, httplib::Response& response);
    void respondCutShort(const Answer& answer, int peerPort, httplib::Response& response);
};

void FakeService::Impl::serve(const httplib::Request& request, httplib::Response& response)
{
    Request record { toBytes(request.method), toBytes(request.target), {}, toBytes(request.body) };
    for (const auto& [name, value] : request.headers) {
        if (!isPseudoHeader(name))
            record.headers.push_back({ toBytes(name), toBytes(value) });
    }
    std::optional<Answer> answer;
    {
        std::lock_guard lock(sync->mutex);
        answer = takeAnswer(record.method, record.target);
        record.scripted = answer.has_value();
        records.push_back(record);
    }
    sync->changed.notify_all();

    // httplib compresses text and JSON for a client that accepts it; the answer goes out as scripted.
    // The request is httplib's own non-const object, handed to us as const.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

    if (!answer) {
        response.status = 404;
        response.set_content(
            "FakeService: nothing scripted for " + request.method + " " + request.target, "text/plain");
        return;
    }
    if (answer->hangUp || !holdBack(*answer, request.remote_port)) {
        breakConnection(serverSocket(port, request.remote_port));
        return;
    }
    respond(*answer, request.remote_port, response);
}

std::optional<FakeService::Answer> FakeService::Impl::takeAnswer(const QByteArray& method, const QByteArray& target)
{
    const auto matches = [&](const Route& route, bool anyQuery) {
        return route.m_anyQuery == anyQuery && route.m_method == method && !route.m_answers.empty()
            && route.m_path == (anyQuery ? pathOf(target) : target);
    };
    for (const bool anyQuery : { false, true }) {
        for (Route& route : routes) {
            if (!matches(route, anyQuery))
                continue;
            const std::size_t index = std::min(route.m_next, route.m_answers.size() - 1);
            route.m_next = index + 1;
            return route.m_answers[index];
        }
    }
    return std::nullopt;
}

bool FakeService::Impl::holdBack(const Answer& answer, int peerPort)
{
    const bool held = answer.neverAnswer || answer.gate;
    if (!held && answer.delay <= 0ms)
        return true;
    const Clock::time_point until = Clock::now() + answer.delay;
    const int socket = held ? serverSocket(port, peerPort) : -1;
    std::unique_lock lock(sync->mutex);
    while (!sync->stopping) {
        const Clock::time_point now = Clock::now();
        const bool released = !answer.neverAnswer && (!answer.gate || answer.gate->m_state->open);
        if (released && now >= until)
            return true;
        if (held && peerLeft(socket))
            return false;
        sync->changed.wait_until(lock, until > now ? std::min(until, now + kPoll) : now + kPoll);
    }
    return false;
}

void FakeService::Impl::respond(const Answer& answer, int peerPort, httplib::Response& response)
{
    response.status = answer.status;
    for (const Header& header : answer.headers)
        response.headers.emplace(toStd(header.name), toStd(header.value));
    if (answer.cutAfter) {
        respondCutShort(answer, peerPort, response);
        return;
    }
    if (!answer.stream) {
        if (!answer.contentType.isEmpty())
            response.set_header("Content-Type", toStd(answer.contentType));
        response.body = toStd(answer.body);
        return;
    }
    const std::string type = answer.contentType.isEmpty() ? "text/event-stream" : toStd(answer.contentType);
    const int socket = serverSocket(port, peerPort);
    response.set_chunked_content_provider(
        type, [state = answer.stream->m_state, sync = sync, socket](std::size_t, httplib::DataSink& sink) {
            std::unique_lock lock(sync->mutex);
            while (!sync->stopping && !state->dropped) {
                if (!state->pending.empty()) {
                    const std::deque<QByteArray> chunks = std::exchange(state->pending, {});
                    lock.unlock();
                    for (const QByteArray& chunk : chunks) {
                        if (!sink.write(chunk.constData(), std::size_t(chunk.size())))
                            return false;
                    }
                    return true;
                }
                if (state->closed) {
                    lock.unlock();
                    sink.done();
                    return true;
                }
                if (peerLeft(socket))
                    return false;
                sync->changed.wait_for(lock, kPoll);
            }
            if (state->dropped)
                resetConnection(socket);
            return false;
        });
}

// httplib ends the connection when a content provider gives up; the shutdown makes the close
// follow the written part at once.
void FakeService::Impl::respondCutShort(const Answer& answer, int peerPort, httplib::Response& response)
{
    const std::string body = toStd(answer.body);
    const std::size_t sent = std::min(*answer.cutAfter, body.size());
    const std::string type = answer.contentType.isEmpty() ? "application/octet-stream" : toStd(answer.contentType);
    const int socket = serverSocket(port, peerPort);
    const auto writeAndClose = [body, sent, socket](httplib::DataSink& sink) {
        if (sent > 0)
            sink.write(body.data(), sent);
        breakConnection(socket);
        return false;
    };
    if (answer.framing == Framing::chunks) {
        response.set_chunked_content_provider(
            type, [writeAndClose](std::size_t, httplib::DataSink& sink) { return writeAndClose(sink); });
    } else {
        response.set_content_provider(body.size(), type,
            [writeAndClose](std::size_t, std::size_t, httplib::DataSink& sink) { return writeAndClose(sink); });
    }
}

QByteArray FakeService::Request::path() const
{
    return pathOf(target);
}

QByteArray FakeService::Request::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.sliced(mark + 1);
}

bool FakeService::Request::hasHeader(const QByteArray& name) const
{
    return !headerValues(name).isEmpty();
}

QByteArray FakeService::Request::header(const QByteArray& name) const
{
    const QList<QByteArray> values = headerValues(name);
    return values.isEmpty() ? QByteArray() : values.front();
}

QList<QByteArray> FakeService::Request::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const Header& header : headers) {
        if (header.name.compare(name, Qt::CaseInsensitive) == 0)
            values.append(header.value);
    }
    return values;
}

void FakeService::Gate::open()
{
    {
        std::lock_guard lock(m_state->sync->mutex);
        m_state->open = true;
    }
    m_state->sync->changed.notify_all();
}

void FakeService::EventStream::push(const QByteArray& chunk)
{
    // An empty chunk would end a chunked body.
    if (chunk.isEmpty())
        return;
    {
        std::lock_guard lock(m_state->sync->mutex);
        m_state->pending.push_back(chunk);
    }
    m_state->sync->changed.notify_all();
}

void FakeService::EventStream::close()
{
    {
        std::lock_guard lock(m_state->sync->mutex);
        m_state->closed = true;
    }
    m_state->sync->changed.notify_all();
}

void FakeService::EventStream::drop()
{
    {
        std::lock_guard lock(m_state->sync->mutex);
        m_state->dropped = true;
    }
    m_state->sync->changed.notify_all();
}

FakeService::Answer FakeService::Answer::json(int status, QByteArray body)
{
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = "application/json";
    return answer;
}

FakeService::Answer FakeService::Answer::text(int status, QByteArray body)
{
    Answer answer = json(status, std::move(body));
    answer.contentType = "text/plain; charset=utf-8";
    return answer;
}

FakeService::Answer FakeService::Answer::empty(int status)
{
    Answer answer;
    answer.status = status;
    return answer;
}

FakeService::Answer FakeService::Answer::redirect(int status, QByteArray location)
{
    return empty(status).withHeader("Location", std::move(location));
}

FakeService::Answer FakeService::Answer::never()
{
    Answer answer;
    answer.neverAnswer = true;
    return answer;
}

FakeService::Answer FakeService::Answer::streaming(EventStream stream, int status)
{
    Answer answer = empty(status);
    answer.stream = std::move(stream);
    return answer;
}

FakeService::Answer FakeService::Answer::hangingUp()
{
    Answer answer;
    answer.hangUp = true;
    return answer;
}

FakeService::Answer& FakeService::Answer::cutShortAfter(std::size_t bytes, Framing bodyFraming)
{
    cutAfter = bytes;
    framing = bodyFraming;
    return *this;
}

FakeService::Answer& FakeService::Answer::withHeader(QByteArray name, QByteArray value)
{
    headers.push_back({ std::move(name), std::move(value) });
    return *this;
}

FakeService::Answer& FakeService::Answer::withContentType(QByteArray type)
{
    contentType = std::move(type);
    return *this;
}

FakeService::Answer& FakeService::Answer::withDelay(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

FakeService::Answer& FakeService::Answer::withGate(Gate heldBy)
{
    gate = std::move(heldBy);
    return *this;
}

FakeService::Route::Route(Sync* sync, QByteArray method, QByteArray path, bool anyQuery)
    : m_sync(sync)
    , m_method(std::move(method))
    , m_path(std::move(path))
    , m_anyQuery(anyQuery)
{ }

FakeService::Route& FakeService::Route::reply(Answer answer)
{
    std::lock_guard lock(m_sync->mutex);
    m_answers.push_back(std::move(answer));
    return *this;
}

FakeService::Route& FakeService::Route::clear()
{
    std::lock_guard lock(m_sync->mutex);
    m_answers.clear();
    m_next = 0;
    return *this;
}

FakeService::Route& FakeService::Route::reply(int status, QByteArray jsonBody)
{
    return reply(jsonBody.isEmpty() ? Answer::empty(status) : Answer::json(status, std::move(jsonBody)));
}

FakeService::FakeService()
    : m_impl(std::make_unique<Impl>())
{
    Impl* impl = m_impl.get();
    impl->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // httplib writes the head and the body separately; Nagle would hold the body for a delayed ACK.
    impl->server.set_tcp_nodelay(true);
    const httplib::Server::Handler handler
        = [impl](const httplib::Request& request, httplib::Response& response) { impl->serve(request, response); };
    // The GET handler also serves HEAD.
    impl->server.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler);
    impl->server.Delete(".*", handler).Options(".*", handler);

    if (!impl->startListening(0))
        throw std::runtime_error("FakeService: cannot listen on 127.0.0.1");
}

bool FakeService::Impl::startListening(quint16 onPort)
{
    const int bound = onPort == 0 ? server.bind_to_any_port("127.0.0.1")
                                  : (server.bind_to_port("127.0.0.1", onPort) ? int(onPort) : -1);
    if (bound <= 0)
        return false;
    port = quint16(bound);
    finished = false;
    thread = std::thread([this] {
        server.listen_after_bind();
        finished = true;
    });
    // stop() does nothing to a server that is not running yet.
    while (!server.is_running() && !finished)
        std::this_thread::sleep_for(1ms);
    return true;
}

void FakeService::Impl::stopListening()
{
    if (!thread.joinable())
        return;
    server.stop();
    // httplib waits up to its keep-alive time on an idle connection; break those off.
    while (!finished) {
        for (const int socket : serverSockets(port))
            breakConnection(socket);
        std::this_thread::sleep_for(1ms);
    }
    thread.join();
}

FakeService::~FakeService()
{
    {
        std::lock_guard lock(m_impl->sync->mutex);
        m_impl->sync->stopping = true;
    }
    m_impl->sync->changed.notify_all();
    m_impl->stopListening();
}

void FakeService::refuseConnections()
{
    m_impl->stopListening();
}

void FakeService::acceptConnections()
{
    if (m_impl->thread.joinable())
        return;
    // The port was ours a moment ago; the server's sockets reuse the address, so it is free again
    // at once unless another program took it meanwhile.
    if (!m_impl->startListening(m_impl->port))
        throw std::runtime_error("FakeService: cannot listen again on its port");
}

quint16 FakeService::port() const
{
    return m_impl->port;
}

QUrl FakeService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_impl->port));
}

QUrl FakeService::url(const QByteArray& target) const
{
    return QUrl::fromEncoded(baseUrl().toEncoded() + target, QUrl::StrictMode);
}

FakeService::Route& FakeService::on(const QByteArray& method, const QByteArray& path, Query query)
{
    const bool anyQuery = query == Query::Any;
    const QByteArray key = anyQuery ? pathOf(path) : path;
    std::lock_guard lock(m_impl->sync->mutex);
    for (Route& route : m_impl->routes) {
        if (route.m_method == method && route.m_path == key && route.m_anyQuery == anyQuery)
            return route;
    }
    m_impl->routes.push_back(Route(m_impl->sync.get(), method, key, anyQuery));
    return m_impl->routes.back();
}

FakeService::Gate FakeService::gate()
{
    return Gate(std::make_shared<Gate::State>(Gate::State { m_impl->sync }));
}

FakeService::EventStream FakeService::stream()
{
    auto state = std::make_shared<EventStream::State>();
    state->sync = m_impl->sync;
    return EventStream(std::move(state));
}

std::vector<FakeService::Request> FakeService::requests() const
{
    std::lock_guard lock(m_impl->sync->mutex);
    return m_impl->records;
}

qsizetype FakeService::requestCount() const
{
    std::lock_guard lock(m_impl->sync->mutex);
    return qsizetype(m_impl->records.size());
}

FakeService::Request FakeService::lastRequest() const
{
    std::lock_guard lock(m_impl->sync->mutex);
    if (m_impl->records.empty())
        throw std::out_of_range("FakeService: no request has arrived");
    return m_impl->records.back();
}

bool FakeService::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const
{
    const Clock::time_point deadline = Clock::now() + timeout;
    if (!QCoreApplication::instance()) {
        std::unique_lock lock(m_impl->sync->mutex);
        return m_impl->sync->changed.wait_until(
            lock, deadline, [&] { return qsizetype(m_impl->records.size()) >= count; });
    }
    while (requestCount() < count) {
        if (Clock::now() >= deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace tallyfern
