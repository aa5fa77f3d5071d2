// The setup context as the setup window fills it, over the real skin: a
// container holding the skin and a working configuration. Each case puts
// the process-wide record back as it found it.
#pragma once

#include <realskin.h>

#include <config/globalconfig.h>
#include <setup/framework/setupcontext.h>
#include <widgets/ovcontainer.h>

class SetupTestContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class SetupSkinTest : public RealSkinTest
{
protected:
    void SetUp() override
    {
        RealSkinTest::SetUp();
        m_saved = *SetupContext::instance();
        container.setSkin(realskin::skin());
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = realskin::skin();
        context->config = &config;
    }
    void TearDown() override { *SetupContext::instance() = m_saved; }

    SetupTestContainer container;
    QGlobalConfig config;

private:
    SetupContext m_saved;
};
