#pragma once

// The main window's own event loop, and the quit request that ends it. A quit
// posted before the loop starts ends the loop as soon as it runs, which is
// how the program ends by itself when there is no serial port.

class QEventLoop;

namespace platform
{

class ModalLoop
{
public:
    ModalLoop() = default;
    ModalLoop(const ModalLoop &) = delete;
    ModalLoop &operator=(const ModalLoop &) = delete;

    // Runs until exit() or a quit request; returns the code given there.
    int exec();
    void exit(int code);
    bool isRunning() const { return m_loop != nullptr; }

private:
    QEventLoop *m_loop = nullptr;
};

// Asks the innermost running ModalLoop to end with exitCode, or the next one
// to start when none runs yet.
void PostQuitMessage(int exitCode);

} // namespace platform
