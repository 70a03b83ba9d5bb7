#pragma once

#include <QComboBox>

namespace kumi {

// An editable combo box that keeps exactly what the user typed: no completion from the list,
// Enter adds nothing to it (the list holds only what the program put there), and the list's
// current entry is the one whose text the box shows, or none when the text is not in the list.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    // Shows `text` in the box, selecting the list entry of that text when there is one.
    void setText(const QString& text);
    QString text() const { return currentText(); }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The entry of the shown text (or none) becomes current; the text stays as it is.
    void followText();

    bool following_ = false;
};

}  // namespace kumi
