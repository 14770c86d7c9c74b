/*
 * Takes the focus from any focused descendant first, then cuts every connection from a descendant
 * object to the form.
 */
#include "FormTeardown.h"

#include <QApplication>
#include <QWidget>

namespace tallyfern {

void releaseFormFields(QWidget* form)
{
    if (QWidget* focused = QApplication::focusWidget(); focused && form->isAncestorOf(focused))
        focused->clearFocus();
    for (QObject* child : form->findChildren<QObject*>())
        QObject::disconnect(child, nullptr, form, nullptr);
}

} // namespace tallyfern
