/*
 * Builds a centred column of the title, a status line and a sign-in button, and keeps the status
 * text and the button in step with the model's sign-in state. The constructor lays out the
 * widgets, wires the button to the model's sign-in command through runCommand, subscribes render
 * to the model's changed signal, and renders once so the first frame is already current.
 */
#include "PopoverPlaceholder.h"

#include "PopoverWindow.h"
#include "RunCommand.h"
#include "TrackerModel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyfern {

PopoverPlaceholder::PopoverPlaceholder(TrackerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("Tallyfern"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_signIn = new QPushButton(QStringLiteral("Sign in to Tallyfern"), this);
    layout->addWidget(m_signIn, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_signIn, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signIn()); });

    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    render();
}

PopoverPlaceholder::~PopoverPlaceholder() = default;

QSize PopoverPlaceholder::sizeHint() const
{
    return PopoverWindow::defaultSize;
}

void PopoverPlaceholder::render()
{
    const AuthState& auth = m_model.state().authState;
    // A SignedIn state still counts as signed out while the model requires a sign-in, so it falls
    // through to the last branch and shows "Sign in to get started".
    const bool signedIn = auth.is<AuthState::SignedIn>() && !m_model.requiresSignIn();
    const bool waiting = auth.is<AuthState::Authorizing>();
    if (signedIn)
        m_status->setText(QStringLiteral("Signed in."));
    else if (waiting)
        m_status->setText(QStringLiteral("Waiting for browser sign-in…"));
    else if (const auto* failed = std::get_if<AuthState::Failed>(&auth.value()))
        m_status->setText(failed->message);
    else
        m_status->setText(QStringLiteral("Sign in to get started"));
    // The button hides while signed in or while a browser sign-in is under way; a failed sign-in
    // shows it again beside the failure message.
    m_signIn->setVisible(!signedIn && !waiting);
}

} // namespace tallyfern
