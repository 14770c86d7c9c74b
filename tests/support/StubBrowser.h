#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tallyfern {

// The desktop's browser replaced, for a program a test starts: the desktop opens addresses through
// xdg-open, and the one found first on the path notes each address in a file instead.
class StubBrowser {
public:
    // Writes the stub into a folder of its own; false when it could not.
    bool install()
    {
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkdir(QStringLiteral("bin")))
            return false;
        QFile opener(m_folder.filePath(QStringLiteral("bin/xdg-open")));
        if (!opener.open(QIODevice::WriteOnly))
            return false;
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened\"\n");
        opener.close();
        return opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Puts the stub first on the path of `environment`.
    void addTo(QProcessEnvironment& environment) const
    {
        environment.insert(QStringLiteral("PATH"),
            m_folder.filePath(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
    }

    // The addresses it was asked to open, in order.
    QStringList openedAddresses() const
    {
        QFile file(m_folder.filePath(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_folder;
};

} // namespace tallyfern
