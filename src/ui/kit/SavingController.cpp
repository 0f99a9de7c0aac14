/*
 * Holds the text of the last save failure. Changes that fail by throwing Error are run here, and
 * the error's text becomes saveError.
 */
#include "ui/kit/SavingController.h"

#include "shared/Error.h"

namespace karvel {

void SavingController::clearSaveError()
{
    setSaveError({});
}

void SavingController::setSaveError(const QString& description)
{
    if (description == m_saveError)
        return;
    m_saveError = description;
    emit saveErrorChanged();
}

bool SavingController::saveChange(const std::function<void()>& change)
{
    try {
        // Only Error is caught; any other exception propagates and leaves saveError unchanged.
        change();
    } catch (const Error& error) {
        setSaveError(error.description());
        return false;
    }
    return true;
}

} // namespace karvel
