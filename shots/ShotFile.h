#pragma once

// What a file of shots holds, whichever device or program wrote it: the one
// model that every reader returns and that the command line, the analysis
// window, the report and the notebook take as it is.
//
// A file holds strings of shots, or (one of Quorvel's own bow force files) a
// bow force curve. Everything is kept as the file gives it, in its own units;
// a field the file does not have stays empty and is never guessed.

#include "analysis/BowCurve.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace shots
{

enum class SpeedUnit { Fps, Mps };

constexpr double kMetresPerFoot = 0.3048;

double toFps(double speed, SpeedUnit unit);

// Where a shot struck the target, in millimetres from the aiming mark,
// x to the right and y up, as the target's own system reports it.
struct TargetPosition {
    double xMm = 0.0;
    double yMm = 0.0;
    bool operator==(const TargetPosition &) const = default;
};

// What a file says of a shot beyond its velocity.
struct ShotDetails : QSharedData {
    QDateTime time;
    std::optional<double> temperatureC;
    std::optional<TargetPosition> position;
    bool sighter = false;
};

// One shot's measurements. A file of a million shots holds a million of
// these, and most files give a velocity and nothing else: such a shot is a
// number and an empty pointer (16 bytes), and what else a file says of a
// shot is kept behind that pointer. What is rarer still (why a shot is left
// out, the device's own tags) is kept by its string, by the shot's place.
class Shot
{
public:
    Shot() = default;
    explicit Shot(double velocity) : velocity(velocity) {}

    // In the string's unit.
    double velocity = 0.0;

    // When it was fired; invalid where the file does not say.
    QDateTime time() const { return m_details ? m_details->time : QDateTime(); }
    void setTime(const QDateTime &time) { details().time = time; }
    // The air temperature the device recorded with the shot, in °C.
    std::optional<double> temperatureC() const
    {
        return m_details ? m_details->temperatureC : std::nullopt;
    }
    void setTemperatureC(double celsius) { details().temperatureC = celsius; }
    std::optional<TargetPosition> position() const
    {
        return m_details ? m_details->position : std::nullopt;
    }
    void setPosition(TargetPosition position) { details().position = position; }
    // A sighter the file keeps beside the shots of record.
    bool isSighter() const { return m_details && m_details->sighter; }
    void setSighter(bool sighter) { details().sighter = sighter; }

private:
    // This shot's own details, made on the first set.
    ShotDetails &details()
    {
        if (!m_details)
            m_details.reset(new ShotDetails);
        return *m_details;
    }

    // Null while the file says nothing of the shot but its velocity; shared
    // by copies of the shot until one of them changes.
    QSharedDataPointer<ShotDetails> m_details;
};

} // namespace shots

// A list of shots grows by moving its memory, not by copying shot by shot.
Q_DECLARE_TYPEINFO(shots::Shot, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(shots::TargetPosition, Q_PRIMITIVE_TYPE);

namespace shots
{

// The figures a file states about a string, in the string's unit; each
// empty where the file states none.
struct StatedFigures {
    std::optional<double> mean;
    std::optional<double> sd;
    std::optional<double> es;
    // The device divides by n (population SD) instead of n - 1.
    bool sdIsPopulation = false;

    // The same figures in feet per second.
    StatedFigures inFps(SpeedUnit unit) const;
};

struct ShotString {
    // The file's own number for the string (Quorvel's "STRING 03" is 3),
    // else its position in the file from 1.
    int number = 0;
    // The device's own name for the string: a session title, "Series 0087",
    // a ShotMarker string name. Empty when it has none.
    QString label;
    // The user's label for it, from the notebook; empty when none.
    QString userLabel;
    SpeedUnit unit = SpeedUnit::Fps;
    // Every shot in file order. Readings the device marked as none (a 0, an
    // empty cell) are not shots: they are counted in skipped.
    QList<Shot> shots;
    int skipped = 0;
    std::optional<StatedFigures> stated;
    // When the string was shot, where the file says so and it makes sense.
    QDateTime recorded;
    // The projectile's weight the file states, in grains.
    std::optional<double> projectileGrains;
    // The shots left out of the figures, by their place from 1, and why:
    // the user's reason from the notebook, "--exclude" from the command line.
    QMap<int, QString> exclusions;
    // The device's own tags on a shot, by its place from 1, as it wrote them.
    QMap<int, QStringList> deviceTags;
    // Said to the user: sighters left out, a summary item that made no sense.
    QStringList remarks;

    // Appends a shot of the velocity given (in the string's unit), for the
    // reader to fill in what else the file says of it.
    Shot &addShot(double velocity);
    // The label the string is shown with: the user's, else the device's.
    QString shownLabel() const { return userLabel.isEmpty() ? label : userLabel; }
    // Every shot's velocity in feet per second, in file order, the shots
    // left out of the figures among them.
    QList<double> velocitiesFps() const;
    // The shots left out of the figures, by their place from 1, ascending.
    QList<int> excludedShots() const { return exclusions.keys(); }
    bool isExcluded(int shot) const { return exclusions.contains(shot); }
    // Leaves the shot (from 1) out of the figures for the reason given. A
    // shot out already keeps its first reason; one the string does not hold
    // is not taken.
    void excludeShot(int shot, const QString &reason);
    // "shot 3 (misread), shot 6 (--exclude)".
    QString exclusionsText() const;
};

struct ShotFile {
    QString path;        // as given; empty for bytes read from elsewhere
    QString format;      // the reader's short name, e.g. "shotview-csv"
    QString formatTitle; // the reader's title, e.g. "Garmin Xero / ShotView CSV"
    // The device that wrote the file (its model or serial number), where the
    // file says so.
    QString device;
    // The day of the session the file records, where it says so.
    QDate sessionDate;
    // SHA-256 of the file's bytes, in hex: its key in the user's notebook.
    QString contentKey;
    QList<ShotString> strings;
    // A bow force curve (Quorvel's own bow force files only).
    std::optional<analysis::BfmCurve> curve;
    QStringList remarks;
    // Why the file was refused; empty when it was read.
    QString error;
    // A stop request ended the reading (error says so too).
    bool interrupted = false;

    bool isValid() const { return error.isEmpty(); }
    bool isBowForce() const { return curve.has_value(); }
};

// SHA-256 of a file's bytes, in hex: the file's key in the user's notes,
// the same whatever the file is called or wherever it lies.
QString contentKey(const QByteArray &content);

} // namespace shots
