#pragma once

#include <QFrame>
#include <QPointer>

class QProgressBar;

namespace tovik {

class AppDb;
class Session;
class Text;

// A strip across the top of the window while the open store still builds what an older file
// lacked: what is happening, how far it is, and that the till works meanwhile. It hides by
// itself when the build is done.
class BuildBanner : public QFrame {
    Q_OBJECT

public:
    explicit BuildBanner(Session& session, QWidget* parent = nullptr);

private:
    void follow();
    void refresh();

    Session& m_session;
    QPointer<AppDb> m_db;
    Text* m_title = nullptr;
    Text* m_note = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace tovik
