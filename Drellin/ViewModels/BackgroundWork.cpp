/*
 * The pool is created on first use, and the accessor returns null once it has been destroyed.
 */
#include "Drellin/ViewModels/BackgroundWork.h"

Q_GLOBAL_STATIC(QThreadPool, applicationWorkPool)

QThreadPool *workPool()
{
    return applicationWorkPool();
}
