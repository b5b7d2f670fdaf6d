/*
 * Answers modal requests without any window. Each request is appended to the public list of its
 * kind, and its answer is taken from the front of that kind's queue, which is filled beforehand
 * through the queue functions. clear() empties the lists, the queues and the counters.
 */
#include "platform/RecordingModalHost.h"

namespace platform
{

int RecordingModalHost::showMessageBox(const MessageBoxRequest &request)
{
    // The box is recorded and passed to onMessageBox before it is answered, so queued answers are
    // seen there too.
    boxes.append(request);
    if (onMessageBox)
        onMessageBox(request);
    if (!m_boxAnswers.empty()) {
        const int answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
        return answer;
    }
    // With no answer queued, yes/no and yes/no/cancel boxes answer IDYES, and every other button
    // type answers IDOK.
    const unsigned buttons = request.buttons();
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

std::optional<QString> RecordingModalHost::askSaveFileName(const SaveFileRequest &request)
{
    saveRequests.append(request);
    if (m_saveAnswers.empty())
        return std::nullopt;
    const QString answer = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    // A queued null string stands for "cancelled"; an empty string that is not null is returned as
    // it is.
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

QStringList RecordingModalHost::askOpenFileNames(const OpenFileRequest &request)
{
    openRequests.append(request);
    if (m_openAnswers.empty())
        return {};
    const QStringList answer = m_openAnswers.front();
    m_openAnswers.pop_front();
    return answer;
}

std::optional<QString> RecordingModalHost::askText(const TextRequest &request)
{
    textRequests.append(request);
    if (m_textAnswers.empty())
        return std::nullopt;
    const QString answer = m_textAnswers.front();
    m_textAnswers.pop_front();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

void RecordingModalHost::beep()
{
    ++beeps;
}

void RecordingModalHost::setWaitCursor(bool shown)
{
    // Every call is counted, even one that does not change the state.
    waitCursorShown = shown;
    ++waitCursorChanges;
}

// waitCursorShown and onMessageBox are left as they are.
void RecordingModalHost::clear()
{
    boxes.clear();
    saveRequests.clear();
    openRequests.clear();
    textRequests.clear();
    beeps = 0;
    waitCursorChanges = 0;
    m_boxAnswers.clear();
    m_saveAnswers.clear();
    m_openAnswers.clear();
    m_textAnswers.clear();
}

} // namespace platform
