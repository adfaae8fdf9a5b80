#include "HostWindow.h"

HostWindow::HostWindow (juce::AudioProcessorEditor& editorToShow)
{
    setOpaque (true);
    addAndMakeVisible (editorToShow);
    setBounds (40, 40, editorToShow.getWidth(), editorToShow.getHeight());
    addToDesktop (0);
    setVisible (true);
}

HostWindow::~HostWindow()
{
    removeFromDesktop();
}

void HostWindow::paint (juce::Graphics& g)
{
    // None of the editor's colours: where the plug-in leaves a gap, a capture shows it.
    g.fillAll (juce::Colours::magenta);
}

void HostWindow::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr)
        setSize (child->getWidth(), child->getHeight());
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
