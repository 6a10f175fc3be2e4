// Rules of the preset controls that need no window: new preset names, the
// resolution table and the quality entries.
#pragma once

#include <QString>
#include <QStringList>

// Makes `name` unique among `names`: each clash appends one more "#%1" to
// `base` and fills every "%1" with the level (a, a#1 saved: a gives a#2#2).
QString recursivePolicyList(QString name, QStringList names, QString base, int level);

namespace presetrules {

constexpr int kMaxNameLength = 10;

enum class NameProblem { None, Empty, TooLong };

// What is wrong with a new preset's (trimmed) name.
NameProblem checkName(const QString& name);

// `name` with "#1" appended when it equals one of the fixed rows' texts.
QString avoidFixedRowNames(const QString& name, const QStringList& fixedRowTexts);

// Resolutions of the resolution lists, by index.
constexpr int kResolutions[] = {75, 100, 150, 200, 300, 600, 1200};
constexpr int kResolutionCount = 7;

// The dpi at a resolution index; 200 for an index outside the table.
int resolutionAt(int index);

// The index that shows `dpi`: its table entry, else 3 (200 dpi).
int resolutionIndex(int dpi);

// A quality entry ("90%") as a number.
int qualityValue(const QString& entry);

} // namespace presetrules
