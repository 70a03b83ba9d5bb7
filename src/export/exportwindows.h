#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/combobox.h"
#include "platform/controls/lists.h"
#include "platform/controls/picturebox.h"
#include "platform/controls/window.h"

#include <QLineEdit>
#include <QPushButton>

namespace kumi {

class Context;

// Scratch canvas the sheet is captured into; never shown.
class Form5 : public Window {
    Q_OBJECT
public:
    explicit Form5(Context& ctx);
    PictureBox* Picture1;
};

// "保存ファイル名入力": the save folder, its picture files, the name box and the JPEG quality.
class Form8 : public Window {
    Q_OBJECT
public:
    explicit Form8(Context& ctx);
    Caption* Label1;  // 指定フォルダ
    Caption* Label2;  // the save folder
    Caption* Label6;  // 既存ファイル名リスト
    FileList* File1;
    Caption* Label3;  // 保存ファイル名
    QLineEdit* Text1;
    QPushButton* Command1;  // OK
    Caption* Label4;        // example
    Caption* Label5;        // ＪＰＧ圧縮率 ％
    ComboBox* Combo1;       // quality
};

// "保存用1枚画像表示": the viewer's picture as cut for saving.
class Form10 : public Window {
    Q_OBJECT
public:
    explicit Form10(Context& ctx);
    PictureBox* Picture1;
};

// Load of the save name dialog: its list on the save folder, the quality list at "80".
void loadSaveNameDialog(Context& ctx);
// Unload of the save name dialog (closed by the user or by the program).
void onSaveNameDialogUnload(Context& ctx);

}  // namespace kumi
