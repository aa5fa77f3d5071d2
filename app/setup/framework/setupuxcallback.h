// How the setup pages tell the setup window that a modal child dialog of
// theirs is open (false) or closed again (true).
#pragma once

class SetupUxCallback
{
public:
    virtual ~SetupUxCallback() = default;
    virtual void setWindowActive(bool active) = 0;
};
