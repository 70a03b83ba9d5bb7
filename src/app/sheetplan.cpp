/*
 * Works out, from the sheet options and the number of ordered pictures, how many sheets the whole
 * run has, which of them this run makes and the file each goes to. planSheets splits the pictures
 * and applies the --sheets range. It then asks sheetFileName for one numbered file per sheet made,
 * or keeps the single output path for a PDF.
 */
#include "app/sheetplan.h"

#include "app/sheetoptions.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kumi {

QString sheetFileName(const QString& output, bool pdf, int k, int total)
{
    // A PDF holds every sheet in one file, and a run of one sheet needs no number, so both keep
    // the output path as given.
    if (pdf || total == 1) return output;
    const QFileInfo out(output);
    // At least two digits, more when the total needs them: 9 sheets give 01 to 09, and 150 give
    // 001 to 150.
    const int digits = std::max(2, int(QString::number(total).size()));
    // Same folder and suffix, numbered k+1: output 運動会.jpg with k 0 of 12 gives 運動会-01.jpg.
    return out.dir().filePath(QStringLiteral("%1-%2.%3")
                                  .arg(out.completeBaseName())
                                  .arg(k + 1, digits, 10, QLatin1Char('0'))
                                  .arg(out.suffix()));
}

SheetPlanRead planSheets(const SheetOptions& o, qsizetype pictures)
{
    SheetPlanRead read;
    SheetPlan& plan = read.plan;
    // A count below 1 is raised to 1, so the division below never divides by zero.
    plan.perSheet = std::max(1, o.perSheet);
    // Rounds up, and no pictures still counts as one, so total is at least 1: 250 pictures at 100
    // a sheet make 3 sheets.
    plan.total = int((std::max<qsizetype>(pictures, 1) + plan.perSheet - 1) / plan.perSheet);
    plan.first = 0;
    int last = plan.total - 1;
    // firstSheet 0 means no range was asked for, and every sheet is made.
    if (o.firstSheet > 0) {
        if (o.firstSheet > plan.total) {
            read.problem =
                QStringLiteral("--sheets %1-%2: 台紙は全部で %3 枚です / the whole run makes %3")
                    .arg(o.firstSheet)
                    .arg(o.lastSheet)
                    .arg(plan.total);
            return read;
        }
        // A range reaching past the last sheet makes the sheets there are: a batch of equal
        // ranges needs no special last one.
        plan.first = o.firstSheet - 1;
        // --sheets 3-4 on a run of 3 sheets gives first 2 and last 2, so only the third sheet is
        // made.
        last = std::min(o.lastSheet, plan.total) - 1;
    }
    plan.count = last - plan.first + 1;
    const bool pdf = o.kind == OutputKind::Pdf;
    if (pdf) {
        plan.targets << o.output;
    } else {
        // Numbered against the whole run's total, so a partial run writes the very names a whole
        // run would.
        for (int k = plan.first; k <= last; ++k)
            plan.targets << sheetFileName(o.output, false, k, plan.total);
    }
    return read;
}

}  // namespace kumi
