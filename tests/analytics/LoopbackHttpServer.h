#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <vector>

// A minimal HTTP server on 127.0.0.1 for the analytics tests: records every request it is sent
// and answers each as scripted.
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Reply
    {
        ok,                 // 200
        serverError,        // 500
        closeWithoutAnswer, // the connection is dropped before any response
        neverAnswer         // the connection stays open and silent until the server goes
    };

    struct Request
    {
        juce::String requestLine;
        juce::StringPairArray headers;
        juce::String body;
        juce::uint32 receivedAtMs = 0; // the framework's millisecond counter at accept
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    // Scheme, host and port, without a path.
    juce::String getUrl() const;

    // Replies for the next requests in turn; `ok` once the script is used up.
    void script(std::vector<Reply> replies);

    // Waits until at least `count` requests have come in; false on time-out.
    bool waitForRequests(int count, int timeoutMs) const;
    std::vector<Request> getRequests() const;

    // A loopback URL that refuses connections.
    static juce::String refusingUrl();

private:
    void run() override;
    void serve(std::unique_ptr<juce::StreamingSocket> connection);

    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    std::deque<Reply> replies;
    std::vector<Request> requests;
    std::vector<std::unique_ptr<juce::StreamingSocket>> heldConnections;
};
