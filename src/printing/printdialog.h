#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kumi {

// The file name the kind (0 PDF, 1 JPEG, 2 PNG) writes: `name` itself when its extension is
// the kind's, otherwise `name` with the kind's extension added, so that a name and its contents
// never disagree ("named.txt" as PNG is "named.txt.png").
QString nameForKind(const QString& name, int kind);

// "印刷用に保存": the kind of output (PDF, JPEG, PNG), its resolution, the JPEG quality, for PDF
// the paper, its orientation and the scaling, and the file, typed or chosen through the file
// dialog. OK ("保存") and キャンセル hide it; accepted() tells which.
class PrintSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintSaveDialog(const QString& folder, QWidget* parent = nullptr);

    QComboBox* kindBox;         // PDF / JPEG / PNG
    QComboBox* resolutionBox;   // 150 / 300 / 600 dpi or a typed number (the program's ComboBox)
    QComboBox* qualityBox;      // JPEG quality in percent (the program's ComboBox)
    QComboBox* paperBox;        // A4 / A3 / B5 / B4 / Letter
    QComboBox* orientationBox;  // 縦 / 横
    QComboBox* scalingBox;      // fit one page / true size across pages
    QLineEdit* nameEdit;        // the file's full path
    QPushButton* browseButton;  // 参照...
    QPushButton* okButton;
    QPushButton* cancelButton;

    bool accepted() const { return accepted_; }
    // The extension the chosen kind writes (".pdf", ".jpg", ".png"). A name typed with a known
    // extension chooses the kind, and a kind chosen renames a name with another kind's one.
    QString suffix() const;

private:
    void kindChanged();
    void nameChanged();
    void browse();

    QString folder_;
    bool accepted_ = false;
};

}  // namespace kumi
