#include "core/startup.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/form7.h"
#include "core/forms.h"
#include "core/settings.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/units.h"

#include <QDir>
#include <algorithm>

namespace kumi {

void startUp(Context& ctx, const std::function<void(Context&)>& prepareWindows)
{
    AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();

    f1->Timer1->stop();
    f1->Combo1->addItems({"3", "5", "7", "10", "15", "20"});
    f1->Combo1->setText(QStringLiteral("5"));
    yieldEvents(2);

    f1->Combo2->addItem(QStringLiteral("模様無"));
    f1->Combo2->addItem(QStringLiteral("模様1 "));
    for (int k = 2; k <= 21; ++k) f1->Combo2->addItem(QStringLiteral("模様%1").arg(k));
    f1->Combo2->setText(QStringLiteral("模様無"));

    if (prepareWindows) prepareWindows(ctx);

    // The settings are read by bare name from the folder the program was started in.
    const std::optional<LayoutSettings> settings =
        readSettingsFile(QDir(ctx.startFolder).filePath(kSettingsFileName));
    if (!settings) {
        ctx.ui.message(QString::fromUtf8(kStartupFailureText));
        ctx.endProgram();
        return;
    }
    applySettings(s, *settings);

    Form7* f7 = ctx.forms().form7();
    for (int k = 1; k <= 5; ++k) f7->Combo[k]->setText(QString::number(settings->values[k - 1]));

    // A screen beyond 32767 twips (wider than about 2184 pixels at 96 dpi) does not fit the
    // viewer's 16-bit box; the box and the free size start clamped to it, so the viewer works on
    // such a screen instead of refusing every picture in the free-size mode.
    s.pwidth3 = toInt16Clamped(ctx.display.widthTwips());
    s.pheight3 = toInt16Clamped(ctx.display.heightTwips());
    s.screenWidthTwips = static_cast<float>(std::min(ctx.display.widthTwips(), 32767.0));
    s.screenHeightTwips = static_cast<float>(std::min(ctx.display.heightTwips(), 32767.0));

    setCurrentFolder(ctx.programFolder);
    yieldEvents(2);
}

}  // namespace kumi
