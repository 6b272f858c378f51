#include "platform/camera/FakeCameraSource.h"

void FakeCameraSource::openDevice()
{
    ++m_opens;
    if (!m_available) {
        setState(State::Unavailable);
    } else if (!m_failure.isEmpty()) {
        setState(State::Failed, m_failure);
    } else if (m_immediately) {
        setState(State::Running);
    }
}

void FakeCameraSource::closeDevice()
{
    ++m_closes;
}

void FakeCameraSource::finishOpening()
{
    if (state() == State::Starting)
        setState(State::Running);
}
