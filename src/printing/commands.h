#pragma once

namespace kumi {

class Context;
class Form1;

// Adds "印刷用に保存..." and "印刷..." at the end of the main window's "ファイル" menu and
// connects them.
void wirePrintCommands(Context& ctx, Form1& form);

// "印刷用に保存...": the sheet rendered from the original photos to a PDF, JPEG or PNG file.
void saveForPrint(Context& ctx);
// "印刷...": the sheet on the printer, through Qt's preview and print dialogs.
void printSheet(Context& ctx);

}  // namespace kumi
