#include "core/settingsdialog.h"

#include "core/context.h"
#include "core/form7.h"
#include "core/forms.h"
#include "core/settings.h"
#include "platform/files.h"

#include <QDir>

namespace kumi {

namespace {

const QStringList kLists[6] = {
    {},
    {"400", "500", "720", "900", "1200", "1500", "1800", "2100", "2500"},
    {"0", "30", "50", "80", "120", "160", "200", "250", "350", "500", "700"},
    {"200", "250", "300", "350", "450", "600", "800", "1200"},
    {"-100", "-50", "0", "50", "100", "150", "200", "300", "400"},
    {"-400", "-360", "-320", "-280", "-240", "-150", "0", "50", "80", "120"},
};

const int kDefaults[6] = {0, 720, 120, 350, 0, -280};

// Whole numbers only: the boxes offer whole twips, and a fraction typed there is a slip.
std::optional<int16_t> parseBoxNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int value = t.toInt(&ok, 10);
    if (!ok || value < -32768 || value > 32767) return std::nullopt;
    return static_cast<int16_t>(value);
}

}  // namespace

void loadSettingsDialog(Context& ctx)
{
    Form7* f = ctx.forms().form7();
    const LayoutSettings settings = settingsOf(ctx.state);
    for (int k = 1; k <= 5; ++k) {
        f->Combo[k]->clear();
        f->Combo[k]->addItems(kLists[k]);
        f->Combo[k]->setText(QString::number(settings.values[k - 1]));
    }
}

void openSettingsDialog(Context& ctx)
{
    Form7* f = ctx.forms().form7();
    f->show();
    f->raise();
    f->activateWindow();
}

void applySettingsDialog(Context& ctx)
{
    Form7* f = ctx.forms().form7();
    LayoutSettings settings = settingsOf(ctx.state);
    for (int k = 1; k <= 5; ++k) {
        const std::optional<int16_t> value = parseBoxNumber(f->Combo[k]->currentText());
        if (!value) {
            ctx.ui.message(QStringLiteral("「%1」の値「%2」は使えません。\n"
                                          "-32768 から 32767 までの整数を入力してください。")
                               .arg(f->Label[k]->caption(), f->Combo[k]->currentText()),
                           QStringLiteral("メッセージ"));
            f->Combo[k]->setFocus();
            return;
        }
        settings.values[k - 1] = *value;
    }
    f->hide();
    applySettings(ctx.state, settings);
}

void showDefaultSettings(Context& ctx)
{
    Form7* f = ctx.forms().form7();
    for (int k = 1; k <= 5; ++k) f->Combo[k]->setText(QString::number(kDefaults[k]));
}

void saveSettings(Context& ctx)
{
    const QString path = QDir(currentFolder()).filePath(kSettingsFileName);
    QString error;
    if (!writeSettingsFile(path, settingsOf(ctx.state), &error)) {
        ctx.ui.message(QStringLiteral("設定を保存できませんでした。\n%1\n"
                                      "以前の設定ファイルはそのまま残っています。")
                           .arg(QDir::toNativeSeparators(path)),
                       QStringLiteral("メッセージ"));
    }
}

}  // namespace kumi
