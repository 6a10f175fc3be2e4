/*
 * Pure helpers behind the preset controls: new names are made unique and checked, and resolutions
 * and quality entries are mapped to numbers. Each mapping falls back to a fixed value instead of
 * reporting an error.
 */
#include "mainwindow/presetrules.h"

#include <QDebug>

QString recursivePolicyList(QString name, QStringList names, QString base, int level)
{
    qDebug() << "policyName:" << name;
    for (const QString& existing : names) {
        qDebug() << "ptrName:" << existing;
        if (existing == name) {
            base.append("#%1");
            QString candidate = base;
            candidate.replace("%1", QString::number(level + 1));
            // Each clash grows the base for good, so the result carries one "#" part per clash
            // since the first call.
            return recursivePolicyList(candidate, names, base, level + 1);
        }
    }
    return name;
}

namespace presetrules {

NameProblem checkName(const QString& name)
{
    if (name.isEmpty())
        return NameProblem::Empty;
    if (name.size() > kMaxNameLength)
        return NameProblem::TooLong;
    return NameProblem::None;
}

QString avoidFixedRowNames(const QString& name, const QStringList& fixedRowTexts)
{
    return fixedRowTexts.contains(name) ? name + "#1" : name;
}

int resolutionAt(int index)
{
    // The 200 fallback is the table's index 3, the same index resolutionIndex falls back to, so
    // the two mappings agree.
    if (index < 0 || index >= kResolutionCount)
        return 200;
    return kResolutions[index];
}

int resolutionIndex(int dpi)
{
    for (int i = 0; i < kResolutionCount; ++i) {
        if (kResolutions[i] == dpi)
            return i;
    }
    return 3;
}

int qualityValue(const QString& entry)
{
    QString digits = entry;
    digits.remove('%');
    // Text that is no number once '%' and the outer spaces are gone gives 0 through toInt.
    return digits.trimmed().toInt();
}

} // namespace presetrules
