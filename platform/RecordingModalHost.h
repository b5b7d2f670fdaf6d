#pragma once

#include "platform/ModalHost.h"

#include <QList>
#include <deque>
#include <functional>

namespace platform
{

// Answers every modal request without a screen and remembers what was asked,
// for tests and for the headless command line.
class RecordingModalHost : public ModalHost
{
public:
    int showMessageBox(const MessageBoxRequest &request) override;
    std::optional<QString> askSaveFileName(const SaveFileRequest &request) override;
    QStringList askOpenFileNames(const OpenFileRequest &request) override;
    std::optional<QString> askText(const TextRequest &request) override;
    void beep() override;
    void setWaitCursor(bool shown) override;

    // Answers, used in order; when they run out a box answers IDOK (or IDYES
    // for yes/no boxes) and the save dialog cancels.
    void queueBoxAnswer(int answer) { m_boxAnswers.push_back(answer); }
    // A null QString answers "cancelled".
    void queueSaveAnswer(const QString &path) { m_saveAnswers.push_back(path); }
    // Files the next open dialog answers with (none: cancelled).
    void queueOpenAnswer(const QStringList &paths) { m_openAnswers.push_back(paths); }
    // The next typed line (a null QString: cancelled); none queued: cancelled.
    void queueTextAnswer(const QString &text) { m_textAnswers.push_back(text); }
    // Called for every box after it is recorded (the headless mode prints it).
    std::function<void(const MessageBoxRequest &)> onMessageBox;

    QList<MessageBoxRequest> boxes;
    QList<SaveFileRequest> saveRequests;
    QList<OpenFileRequest> openRequests;
    QList<TextRequest> textRequests;
    int beeps = 0;
    bool waitCursorShown = false;
    int waitCursorChanges = 0;

    void clear();

private:
    std::deque<int> m_boxAnswers;
    std::deque<QString> m_saveAnswers;
    std::deque<QStringList> m_openAnswers;
    std::deque<QString> m_textAnswers;
};

} // namespace platform
