#pragma once

#include "ProcessEvents.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

// A stand-in for the hosted service: an HTTP/1.1 server on 127.0.0.1 at a random port, answering
// what the test scripted per method and path and recording every request it receives.
//
// Threads: requests are served on the server's own threads; every member may be called from the
// test's thread at any time. The destructor wakes every held answer, drops every open connection
// without answering and returns promptly.
class FakeService {
public:
    struct Header {
        QByteArray name;
        QByteArray value;
        friend bool operator==(const Header&, const Header&) = default;
    };

    // A request as it arrived.
    struct Request {
        QByteArray method;
        QByteArray target; // path with query, percent-encoding as sent
        std::vector<Header> headers; // in arrival order for each name
        QByteArray body;
        bool scripted = true; // false: nothing matched and the service answered 404

        QByteArray path() const;
        QByteArray query() const; // empty when the target has none
        // Header names compare case-insensitively; `header` is the first value, or empty.
        bool hasHeader(const QByteArray& name) const;
        QByteArray header(const QByteArray& name) const;
        QList<QByteArray> headerValues(const QByteArray& name) const;
    };

    struct Sync;

    // Holds back the answers that wait on it until the test opens it. Copies share one state.
    class Gate {
    public:
        void open();

    private:
        friend class FakeService;
        struct State;
        explicit Gate(std::shared_ptr<State> state)
            : m_state(std::move(state))
        { }
        std::shared_ptr<State> m_state;
    };

    // The body of a streamed answer, written as the test pushes it. Chunks pushed before the client
    // connects are kept until it does. One stream serves one connection: script a fresh stream for
    // each reconnection. Copies share one state.
    class EventStream {
    public:
        void push(const QByteArray& chunk);
        // Ends the body normally once everything pushed is written.
        void close();
        // Breaks the connection mid-body, as a network failure would.
        void drop();

    private:
        friend class FakeService;
        struct State;
        explicit EventStream(std::shared_ptr<State> state)
            : m_state(std::move(state))
        { }
        std::shared_ptr<State> m_state;
    };

    // How the head of an answer announces its body.
    enum class Framing { length, chunks };

    struct Answer {
        int status = 200;
        std::vector<Header> headers;
        QByteArray body;
        QByteArray contentType; // empty: none unless there is a body (then httplib says text/plain)
        std::chrono::milliseconds delay { 0 };
        std::optional<Gate> gate;
        // Never answers: the request stays open until the client leaves or the service is destroyed.
        bool neverAnswer = false;
        std::optional<EventStream> stream;
        // Closes the connection once the request is read, without answering.
        bool hangUp = false;
        // Sends only this many bytes of the body, then closes the connection.
        std::optional<std::size_t> cutAfter;
        Framing framing = Framing::length;

        static Answer json(int status, QByteArray body);
        static Answer text(int status, QByteArray body);
        static Answer empty(int status);
        static Answer redirect(int status, QByteArray location);
        static Answer never();
        static Answer streaming(EventStream stream, int status = 200);
        static Answer hangingUp();

        Answer& withHeader(QByteArray name, QByteArray value);
        Answer& withContentType(QByteArray type);
        Answer& withDelay(std::chrono::milliseconds delay);
        // Waits for the gate (after the delay); the connection is dropped unanswered if the client
        // leaves or the service is destroyed first.
        Answer& withGate(Gate gate);
        // The head announces the whole body, by its length or as chunks, but the connection
        // closes after its first `bytes` bytes (whole chunks: the terminating one never comes).
        Answer& cutShortAfter(std::size_t bytes, Framing framing = Framing::length);
    };

    // The scripted answers of one method and path. Each request takes the next answer; the last one
    // repeats. A route with no answer is as if it did not exist.
    class Route {
    public:
        Route& reply(Answer answer);
        Route& reply(int status, QByteArray jsonBody = {});
        // Drops the answers scripted so far, those not taken yet included: the next request takes
        // the first answer scripted after this.
        Route& clear();

    private:
        friend class FakeService;
        Route(Sync* sync, QByteArray method, QByteArray path, bool anyQuery);

        Sync* m_sync;
        QByteArray m_method;
        QByteArray m_path;
        bool m_anyQuery;
        std::vector<Answer> m_answers;
        std::size_t m_next = 0;
    };

    // Exact: the target must equal `path` (including its query, or having none).
    // Any: the target's path must equal `path`; its query may be anything.
    enum class Query { Exact, Any };

    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QUrl url(const QByteArray& target) const; // the base URL with an encoded path and query

    // The route for a method and path; the same one again when asked again. Exact routes take
    // precedence over any-query routes.
    Route& on(const QByteArray& method, const QByteArray& path, Query query = Query::Exact);
    Gate gate();
    EventStream stream();

    // As a service that is down: stops listening, so that connections are refused, and breaks off
    // the open ones. Routes and records stay. Nothing happens when it already refuses.
    void refuseConnections();
    // Listens again, on the same port. Throws std::runtime_error when the port was taken meanwhile.
    void acceptConnections();

    std::vector<Request> requests() const;
    qsizetype requestCount() const;
    // Throws std::out_of_range when nothing arrived yet.
    Request lastRequest() const;
    // Runs the calling thread's Qt event loop (if there is an application) until `count` requests
    // arrived or the time is up; true when they did.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout = kConditionTimeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tallyfern
