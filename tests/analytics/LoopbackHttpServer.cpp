/*
 * Accepts loopback connections on a background thread and serves them one at a time: each request
 * is read in full, stored, and then answered with the next scripted reply. Test threads set the
 * script and read the stored requests while that thread runs, so both containers are reached only
 * under `lock`. The listener has to be bound before the thread starts, and has to be closed before
 * the thread is joined.
 */
#include "LoopbackHttpServer.h"

namespace
{
// Limits each wait for more data, not the whole request: a peer that keeps sending starts a new
// wait every time.
constexpr int readTimeoutMs = 3000;

// Reads from the connection until `done` says the text is complete, the peer closes or time runs out.
template <typename Done>
bool readUntil(juce::StreamingSocket& connection, juce::MemoryBlock& received, Done done)
{
    char buffer[4096];
    // Tested before the first read, so a body that arrived together with the headers returns at
    // once instead of waiting for bytes that never come.
    while (!done())
    {
        if (connection.waitUntilReady(true, readTimeoutMs) != 1)
            return false;
        const int n = connection.read(buffer, (int)sizeof(buffer), false);
        if (n <= 0)
            return false;
        received.append(buffer, (size_t)n);
    }
    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer() : juce::Thread("LoopbackHttpServer")
{
    // Port 0 lets the system pick a free port, which getUrl() then reads back from the socket.
    listener.createListener(0, "127.0.0.1");
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag goes up before the listener closes, so when the close ends the pending accept,
    // run() sees the flag and leaves its loop.
    signalThreadShouldExit();
    listener.close();
    stopThread(5000);
}

juce::String LoopbackHttpServer::getUrl() const
{
    return "http://127.0.0.1:" + juce::String(listener.getBoundPort());
}

juce::String LoopbackHttpServer::refusingUrl()
{
    // Binding and then closing yields a port number that was free a moment ago and now has no
    // listener.
    juce::StreamingSocket probe;
    probe.createListener(0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    return "http://127.0.0.1:" + juce::String(port);
}

void LoopbackHttpServer::script(std::vector<Reply> newReplies)
{
    const juce::ScopedLock sl(lock);
    replies.assign(newReplies.begin(), newReplies.end());
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        {
            // The inner scope frees the lock before the sleep; otherwise serve() could not store
            // the request being waited for.
            const juce::ScopedLock sl(lock);
            if ((int)requests.size() >= count)
                return true;
        }
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(5);
    }
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const juce::ScopedLock sl(lock);
    return requests;
}

void LoopbackHttpServer::run()
{
    while (!threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> connection(listener.waitForNextConnection());
        if (connection != nullptr && !threadShouldExit())
            serve(std::move(connection));
    }
}

void LoopbackHttpServer::serve(std::unique_ptr<juce::StreamingSocket> connection)
{
    Request request;
    request.receivedAtMs = juce::Time::getMillisecondCounter();

    juce::MemoryBlock received;
    int headerEnd = -1;
    readUntil(*connection, received,
              [&]
              {
                  // Searches everything received so far, so a blank line split across two reads is
                  // still found.
                  headerEnd = received.toString().indexOf("\r\n\r\n");
                  return headerEnd >= 0;
              });
    if (headerEnd < 0)
        return;

    auto headerLines = juce::StringArray::fromLines(received.toString().substring(0, headerEnd));
    request.requestLine = headerLines[0];
    for (int i = 1; i < headerLines.size(); ++i)
        request.headers.set(headerLines[i].upToFirstOccurrenceOf(":", false, false).trim(),
                            headerLines[i].fromFirstOccurrenceOf(":", false, false).trim());

    // A client that sent this header may hold back its body until it gets the interim answer, and
    // the body read below would then time out.
    if (request.headers["Expect"].equalsIgnoreCase("100-continue"))
        connection->write("HTTP/1.1 100 Continue\r\n\r\n", 25);

    const auto bodyStart = (size_t)headerEnd + 4;
    // Without a Content-Length the text is empty and converts to 0, so the body read returns
    // immediately.
    const auto bodyLength = (size_t)request.headers["Content-Length"].getLargeIntValue();
    readUntil(*connection, received, [&] { return received.getSize() >= bodyStart + bodyLength; });
    request.body = juce::String::fromUTF8((const char*)received.getData() + bodyStart,
                                          (int)(received.getSize() - bodyStart));

    Reply reply = Reply::ok;
    {
        // Stored before any answer goes out, so a client that has its response can count on the
        // request being in the list.
        const juce::ScopedLock sl(lock);
        requests.push_back(request);
        if (!replies.empty())
        {
            reply = replies.front();
            replies.pop_front();
        }
    }

    if (reply == Reply::neverAnswer)
    {
        // Destroying the socket would close it, so it is kept here until the server itself is
        // destroyed.
        heldConnections.push_back(std::move(connection));
        return;
    }
    if (reply == Reply::closeWithoutAnswer)
        return;

    const juce::String response = reply == Reply::ok
                                      ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                      : "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n"
                                        "Connection: close\r\n\r\n";
    connection->write(response.toRawUTF8(), (int)response.getNumBytesAsUTF8());
}
