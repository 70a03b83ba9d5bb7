// Qt's own texts in Japanese: the standard buttons Qt makes and the text box's context menu.
#include "platform/language.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

class TstLanguage : public QObject {
    Q_OBJECT
private slots:
    void qtTextsAreJapanese()
    {
        // Called before any widget is built; the test fails at once if it reports false.
        QVERIFY(kumi::useJapaneseQtTexts());
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));

        QLineEdit edit;
        // The caller owns the menu createStandardContextMenu returns, so unique_ptr deletes it
        // when the test ends.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        // Matching inside the joined texts lets an entry carry a shortcut or mnemonic after 貼り付け;
        // on failure every entry found is printed.
        QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("貼り付け")),
                 qPrintable(texts.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
