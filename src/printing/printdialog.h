#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kumi {

// "印刷用に保存": the kind of output (PDF, JPEG, PNG), its resolution, the JPEG quality, for PDF
// the paper, its orientation and the scaling, and the file, typed or chosen through the file
// dialog. OK ("保存") and キャンセル hide it; accepted() tells which.
class PrintSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintSaveDialog(const QString& folder, QWidget* parent = nullptr);

    QComboBox* kindBox;         // PDF / JPEG / PNG
    QComboBox* resolutionBox;   // 150 / 300 / 600 dpi or a typed number
    QComboBox* qualityBox;      // JPEG quality in percent
    QComboBox* paperBox;        // A4 / A3 / B5 / B4 / Letter
    QComboBox* orientationBox;  // 縦 / 横
    QComboBox* scalingBox;      // fit one page / true size across pages
    QLineEdit* nameEdit;        // the file's full path
    QPushButton* browseButton;  // 参照...
    QPushButton* okButton;
    QPushButton* cancelButton;

    bool accepted() const { return accepted_; }
    // The suffix the chosen kind writes (".pdf", ".jpg", ".png").
    QString suffix() const;

private:
    void kindChanged();
    void browse();

    QString folder_;
    bool accepted_ = false;
};

}  // namespace kumi
