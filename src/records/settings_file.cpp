#include "records/settings_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace oxtiva {

namespace {
const QString SmuKey = QStringLiteral("2401_SourceMeter/ComPort");
const QString MultimeterKey = QStringLiteral("2000_MultiMeter/ComPort");
const QString CellSection = QStringLiteral("CellConstants");
const QString VolumeKey = QStringLiteral("Vhpws");
const QString AlphaKey = QStringLiteral("LeakAlpha");
const QString SealKey = QStringLiteral("SealLeak");
const QString CellKKey = QStringLiteral("AlphaCellK");
const QString AtKey = QStringLiteral("CalibratedAt");
const QString StartValuesSection = QStringLiteral("StartValues");

QString ReadKey(const QString& path, const QString& key)
{
    // A missing file, group or key gives an invalid value, which reads as an empty text.
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(key).toString();
}

// Numbers as text with "." and every digit a double holds, whatever the locale.
QString NumberText(double value) { return QString::number(value, 'g', 17); }

bool ReadNumber(const QSettings& settings, const QString& key, double& value)
{
    bool ok = false;
    // Only a whole, finite number counts; an empty or garbled text leaves ok false.
    value = settings.value(key).toString().toDouble(&ok);
    return ok && std::isfinite(value);
}

void WriteKey(const QString& path, const QString& key, const QString& value)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    // Writes the change to the file before returning.
    settings.sync();
}
} // namespace

TSettingsFile::TSettingsFile(QString path) : fPath(std::move(path)) {}

QString TSettingsFile::DefaultPath()
{
    // completeBaseName drops only the last suffix, so a program at "/opt/x/tool.exe" gets
    // "/opt/x/tool.ini".
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.absolutePath() + QLatin1Char('/') + program.completeBaseName() +
           QStringLiteral(".ini");
}

QString TSettingsFile::SmuPort() const { return ReadKey(fPath, SmuKey); }
QString TSettingsFile::MultimeterPort() const { return ReadKey(fPath, MultimeterKey); }
void TSettingsFile::WriteSmuPort(const QString& port) { WriteKey(fPath, SmuKey, port); }
void TSettingsFile::WriteMultimeterPort(const QString& port) { WriteKey(fPath, MultimeterKey, port); }

std::optional<TCellCalibration> TSettingsFile::CellCalibration() const
{
    QSettings settings(fPath, QSettings::IniFormat);
    settings.beginGroup(CellSection);
    TCellCalibration c;
    // Any of the four numbers missing or unreadable, or a volume not above zero, discards the
    // whole calibration. The time it was taken is not required.
    if (!ReadNumber(settings, VolumeKey, c.HotVolumeL) || !(c.HotVolumeL > 0) ||
        !ReadNumber(settings, AlphaKey, c.LeakAlpha) ||
        !ReadNumber(settings, SealKey, c.SealLeak) || !ReadNumber(settings, CellKKey, c.CellK))
        return std::nullopt;
    c.At = settings.value(AtKey).toString();
    return c;
}

void TSettingsFile::WriteCellCalibration(const std::optional<TCellCalibration>& calibration)
{
    QSettings settings(fPath, QSettings::IniFormat);
    if (!calibration) {
        // Removing the group drops every key of the calibration at once.
        settings.remove(CellSection);
    } else {
        settings.beginGroup(CellSection);
        // 17 significant digits let each double read back unchanged.
        settings.setValue(VolumeKey, NumberText(calibration->HotVolumeL));
        settings.setValue(AlphaKey, NumberText(calibration->LeakAlpha));
        settings.setValue(SealKey, NumberText(calibration->SealLeak));
        settings.setValue(CellKKey, NumberText(calibration->CellK));
        settings.setValue(AtKey, calibration->At);
        settings.endGroup();
    }
    settings.sync();
}

std::vector<std::pair<QString, QString>> TSettingsFile::StartValues() const
{
    QSettings settings(fPath, QSettings::IniFormat);
    settings.beginGroup(StartValuesSection);
    std::vector<std::pair<QString, QString>> values;
    // Every key directly in the section is returned with its text; nothing is validated here.
    for (const QString& key : settings.childKeys())
        values.emplace_back(key, settings.value(key).toString());
    return values;
}

} // namespace oxtiva
