#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class Ui_kuWorkspaceSaveSetting;

// Asks for the settings file to save to (typed, or chosen in a save-file dialog) and a description.
class kuWorkspaceSaveSetting : public QDialog
{
    Q_OBJECT
public:
    explicit kuWorkspaceSaveSetting(QWidget* parent = nullptr);
    ~kuWorkspaceSaveSetting() override;

    // The path as an absolute one, ".vlm" added to a new name without an extension; empty while none is given.
    QString filePath() const;
    QString description() const;

public slots:
    // Only a path the settings may go to: the program's own files are refused with a
    // message, and an existing file is replaced only when the user says so.
    void accept() override;
    void slot_getSaveFile();

private slots:
    void updateOkButton();

private:
    std::unique_ptr<Ui_kuWorkspaceSaveSetting> ui;
    QToolButton* fileDialogBtn = nullptr;
    QLineEdit* pathSetting = nullptr;
    QPlainTextEdit* descriptionText = nullptr;
    QPushButton* okButton = nullptr;
    // The replace question is open.
    bool m_asking = false;
};
