#include "ui/kit/SavingController.h"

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

} // namespace karvel
