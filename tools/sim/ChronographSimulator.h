#pragma once

// A simulated Orvane chronograph on a pseudo-terminal.
//
// The simulator makes a pseudo-terminal pair, keeps the line raw, and answers
// the link protocol's frames (see FrameAssembler.h) from the memories of a
// Scenario, on a thread of its own, until it is stopped. It keeps the line
// open between clients, so a program can connect, download, disconnect and
// connect again. Every piece it receives is recorded with its time, so that
// tests can check the exact bytes a download sent.

#include "sim/Answers.h"
#include "sim/Faults.h"
#include "sim/FrameAssembler.h"
#include "sim/Scenario.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim
{

struct ReceivedFrame {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at; // when its last byte was read
    bool recognised = true;                   // a frame of the protocol; otherwise skipped bytes
};

class ChronographSimulator
{
public:
    // Called on the simulator's thread for every frame and every piece of
    // skipped bytes as it is received, before it is answered.
    using FrameObserver = std::function<void(const ReceivedFrame &)>;

    explicit ChronographSimulator(Scenario scenario, Faults faults = {});
    ~ChronographSimulator();
    ChronographSimulator(const ChronographSimulator &) = delete;
    ChronographSimulator &operator=(const ChronographSimulator &) = delete;

    // Makes the pseudo-terminal and starts serving it. Returns false, with a
    // message in *error when given, if the line cannot be made.
    bool start(std::string *error = nullptr);
    // Stops serving and closes the line; safe to call more than once.
    void stop();

    // Hangs up now, as an unplugged adapter would: the client's reads see the
    // line gone and its writes fail with EIO. Serving ends.
    void hangUp();

    // True from start() until stop() or a hang-up.
    bool isRunning() const;
    // True once the simulator has hung up (Faults::hangUpAfterFrames).
    bool hasHungUp() const;

    // The device a client opens, such as /dev/pts/3; empty before start().
    std::string devicePath() const;

    // Everything received so far, in order: each frame, and each run of
    // skipped bytes between frames as one entry. Safe from any thread.
    std::vector<ReceivedFrame> frames() const;
    // Only the recognised frames' bytes, for compact comparisons.
    std::vector<std::vector<uint8_t>> frameBytes() const;
    void clearFrames();
    // Waits until at least count pieces have been received, or the timeout
    // has passed; returns whether they have.
    bool waitForFrames(size_t count, std::chrono::milliseconds timeout) const;

    // Take effect from the next piece received; safe from any thread.
    void setFaults(const Faults &faults);
    Faults faults() const;
    void setScenario(Scenario scenario);

    // Set before start().
    void setFrameObserver(FrameObserver observer);

private:
    void serve();
    // Records and answers one piece; false when serving must end.
    bool handle(FrameAssembler::Piece piece);
    bool sleepUnlessStopped(std::chrono::milliseconds duration);
    void send(const std::vector<uint8_t> &bytes, bool lineRate);
    bool sleepUntilUnlessStopped(std::chrono::steady_clock::time_point deadline);
    void dropLine();
    void closeLine();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_framesChanged;
    Scenario m_scenario;
    Faults m_faults;
    std::vector<ReceivedFrame> m_frames;
    FrameObserver m_observer;
    std::string m_devicePath;
    bool m_running = false;
    bool m_hungUp = false;

    // Used by the serving thread only, once started.
    int m_master = -1;
    int m_heldSlave = -1; // keeps the line up while no client has it open
    int m_wakeRead = -1;  // stop() writes to m_wakeWrite to end the thread
    int m_wakeWrite = -1;
    std::atomic<bool> m_hangUpRequested{false};
    size_t m_answered = 0;
    FrameAssembler m_assembler;
    std::thread m_thread;
};

} // namespace sim
