#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>

namespace kumi {

struct SheetOptions;

// Which sheets a run of `kumishashin sheet` makes and the files they go to. The pictures are
// split in their order, `perSheet` a sheet: sheet k (1-based) holds pictures perSheet*(k-1)+1 to
// perSheet*k, whatever part of the split a run makes, so runs over parts of it (--sheets) make
// the very files of one whole run.
struct SheetPlan {
    int total = 0;  // the sheets of the whole run
    int first = 0;  // the first sheet this run makes, 0-based
    int count = 0;  // how many it makes
    int perSheet = 0;
    QStringList targets;  // the PDF's one file, or one numbered picture per sheet made

    // The pictures of sheet `k` (0-based, of the whole run): [begin, end) of the ordered input.
    qsizetype begin(int k) const { return qsizetype(k) * perSheet; }
    qsizetype end(int k, qsizetype pictures) const
    {
        return std::min(qsizetype(k + 1) * perSheet, pictures);
    }
};

struct SheetPlanRead {
    SheetPlan plan;
    QString problem;  // why the options ask for sheets the run does not have (a usage error)
};

// The plan for `pictures` ordered pictures (a saved sheet file: one).
SheetPlanRead planSheets(const SheetOptions& options, qsizetype pictures);

// The file of sheet `k` (0-based) of a run of `total` sheets into `output`: the output itself
// for a PDF or a single sheet, otherwise the output's name numbered ("運動会-01.jpg"), with as many
// digits as the whole run needs.
QString sheetFileName(const QString& output, bool pdf, int k, int total);

}  // namespace kumi
