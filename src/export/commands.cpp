#include "export/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "export/clipboard.h"
#include "export/picturesave.h"
#include "export/sheetsave.h"

namespace kumi {

void wireExportCommands(Context& ctx, Form1& form)
{
    QObject::connect(form.savejpg11, &QAction::triggered, &form, [&ctx] { saveSheetAsJpeg(ctx); });
    QObject::connect(form.albumsave1, &QAction::triggered, &form, [&ctx] { saveSheetAsBmp(ctx); });
    QObject::connect(form.Command12, &QPushButton::clicked, &form,
                     [&ctx] { saveViewerPicture(ctx); });
    QObject::connect(form.clip11, &MenuArray::triggered, &form,
                     [&ctx](int index) { copyToClipboard(ctx, index); });
    QObject::connect(form.clip2, &QAction::triggered, &form, [&ctx] { pasteIntoViewer(ctx); });
}

}  // namespace kumi
