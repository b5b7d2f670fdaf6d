#include "report/ReportInput.h"

#include <QFile>

namespace report
{

ReportFile reportFile(const QString &path, const notebook::Notebook &book, QString &error)
{
    ReportFile file;
    file.path = path;
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, input.errorString());
        return file;
    }
    const QByteArray content = input.readAll();
    file.csv = analysis::parseDownloadCsv(content);
    if (!file.csv.isValid()) {
        error = QStringLiteral("%1 is not a CSV file written by a download: %2")
                    .arg(path, file.csv.error);
        return file;
    }
    const QString key = notebook::contentKey(content);
    for (int i = 0; i < file.csv.strings.size(); ++i)
        file.strings.append({i + 1, file.csv.strings.at(i), 0, book.notes(key, i + 1)});
    return file;
}

} // namespace report
