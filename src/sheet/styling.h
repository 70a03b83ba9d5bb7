#pragma once

namespace kumi {

class Context;
class Form1;

// The main window's menus that set how the sheet looks: "  見出し" (caption mode, showing and
// hiding every caption, the album title, caption background, frame and font size), "  サイズ"
// (cell size, canvas width, spacing) and "オプション " > "画像枠" and "背景色". Each group is a
// radio group: its handler clears every mark of the group, marks the chosen item, then acts.
// Loops over the captions 1 to maxid pass over numbers without a caption.
void wireStylingCommands(Context& ctx, Form1& form);

// "  見出し" 0 to 5: the caption mode of pictures placed from now on. 6 "全見出し非表示": hides
// every caption and the title, no captions from now on, the title menu back on "無し".
void onCaptionModeMenu(Context& ctx, int k);
// "全見出し呼出": shows every caption and the title; after "全見出し非表示" the mode becomes
// "ファイル名".
void onShowAllCaptions(Context& ctx);
// "背景色" 0 "背景色設定": captions opaque, and the colour window opened for captions and title;
// 1 "背景色無し": captions transparent.
void onCaptionBackgroundMenu(Context& ctx, int k);
// "見出し枠" 0 "枠有り" / 1 "枠無し": the caption frame, template and existing captions.
void onCaptionFrameMenu(Context& ctx, int k);
// "フォント(文字）サイズ" 0 / 1 / 2: 10, 12 or 14 points, template and existing captions.
void onCaptionFontSizeMenu(Context& ctx, int k);
// "  サイズ" 0 to 7: the cell width and height put into 横 and 縦.
void onCellSizeMenu(Context& ctx, int k);
// "組み写真一覧台紙幅" 0 to 4: the canvas 1, 1.2, 1.5, 2 or 3 screens wide (the screen the sheet
// is laid out for, sheet/engine.h); sw follows it.
void onCanvasWidthMenu(Context& ctx, int k);
// "横幅間隔" 0 / 1: the width rule of new cells.
void onSpacingMenu(Context& ctx, int k);
// "画像枠" 0 "縁無" / 1 "縁有": the frame of the preview, the cell and caption templates and the
// viewer's picture.
void onPictureFrameMenu(Context& ctx, int k);

// The canvas width for item k of "組み写真一覧台紙幅" on a screen `screenTwips` wide: the 1.2 and
// 1.5 products rounded half to even, the others exact.
double canvasWidthFor(int k, double screenTwips);

}  // namespace kumi
