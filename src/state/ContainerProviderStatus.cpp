// Status evaluation of the catalog entries against the device mirror.
#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"

void ContainerProvider::updateContainerStatus()
{
    runStatusEvaluation();
}

void ContainerProvider::runStatusEvaluation()
{
    ::updateContainerStatus(m_containers, m_installed, m_processing, m_capabilities, m_architectureFilter);
    refreshModels();
}

std::optional<QString> ContainerProvider::getSafeArchitecture(const ContainerModel &entry) const
{
    return ::getSafeArchitecture(entry, m_architectureFilter);
}

void ContainerProvider::refreshModels()
{
    m_containersModel->refresh();
    m_shownModel->refresh();
    m_cartModel->refresh();
}
