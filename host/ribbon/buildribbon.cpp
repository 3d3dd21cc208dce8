#include "host/ribbon/buildribbon.h"

#include "host/ribbon/commandids.h"
#include "host/ribbon/looks.h"
#include "host/ribbon/ribbonbar.h"

namespace orv::ribbon {

namespace {
QString T(const char* text) { return QString::fromUtf8(text); }
}  // namespace

void BuildRibbon(RibbonBar& ribbon) {
    using namespace cmd;
    // 1. The panels' images.
    const ImageList small(kSmallImages, 16);
    const ImageList large(kLargeImages, 32);

    // 2. The application button.
    ribbon.SetApplicationButton(kApplicationImage, T("\nf"), T("Файл"), QSize(45, 45));

    // 3. The main category.
    RibbonMainCategory* main =
        ribbon.AddMainCategory(T(kMainCategory), ImageList(kMainSmallImages, 16), ImageList(kMainLargeImages, 32));
    main->AddButton(kNewPage, T("&Новая страница"), 0);
    main->AddButton(kOpen, T("&Открыть..."), 1);
    main->AddButton(kMergeProjects, T("Объединить проекты"), 13);
    main->AddButton(kSave, T("&Сохранить"), 2);
    main->AddButton(kSaveAs, T("Сохранить &Как..."), 3);
    main->AddButton(kCloseAllPages, T("Закрыть все окна"), 4);
    main->AddSeparator();
    main->AddButton(kExit, T("&Выход"), 9);
    main->AddRecentFilesList(T("Недавно открытые документы"), 300);
    main->AddBottomButton(kAppExit, T("В&ыйти из программы"), 15);
    // Printing the current page: the dialog (Ctrl+P), the default printer, the preview.
    ribbon.SetPrintCommands({{kPrint, T("&Печать...")}, {kQuickPrint, T("&Быстрая печать")},
                             {kPrintPreview, T("Пред&варительный просмотр")}});
    ribbon.SetRecentFiles(ribbon.recentFiles());

    const ImageList categorySmall(kCategorySmallImages, 16);
    const ImageList categoryLarge(kCategoryLargeImages, 32);

    // 4. The home category.
    RibbonCategory* home = ribbon.AddCategory(T(kHomeCategory), categorySmall, categoryLarge);
    RibbonPanel* clipboard = home->AddPanel(T("Копирование\\вставка"), 27);
    clipboard->AddButton(kPaste, T("&Вставить"), 0, 0);
    clipboard->AddButton(kCopy, T("Копировать"), 2, -1, T("c"));
    clipboard->AddButton(kSelectAll, T("Выделить все"), -1, -1, T("a"));

    RibbonPanel* project = home->AddPanel(T(kProjectPanel), 7);
    project->AddButton(kSwitchInterface, T("Интерфейс оператора"), -1, 2);
    project->AddSeparator();
    project->AddButton(kRunStop, T(kRunCaption), kRunCompileImage, -1);
    project->SetSmallImage(kRunStop, kRunImage);
    project->AddCheckBox(kCompile, T("Cкомпилировать в *.EXE"));
    project->AddCheckBox(kSaveConfigOnClose, T("Автосохранение параметов"));
    project->AddSeparator();
    project->AddCheckBox(kAsDialog, T("Как диалоговое окно"));
    project->AddEdit(kCx, T("CX"), 50, T("498"));
    project->AddEdit(kCy, T("CY "), 50, T("200"));
    project->AddCheckBox(kAsFullWindow, T("Как FullWindow"));

    RibbonPanel* align = home->AddPanel(T("Выравнивание компонентов"), 16);
    align->AddButton(kAlignLeft, T("По левому краю"), 15, -1);
    align->AddButton(kAlignCentreVertical, T("По центру вертикально"), 19, -1);
    align->AddButton(kAlignRight, T("По правому краю"), 20, -1);
    align->AddSeparator();
    align->AddButton(kAlignTop, T("По верхней кромке"), 17, -1);
    align->AddButton(kAlignCentreHorizontal, T("По центру горизонтально"), 21, -1);
    align->AddButton(kAlignBottom, T("По нижней кромке"), 22, -1);
    align->AddSeparator();
    align->AddButton(kSameWidth, T("По ширине"), 16, -1);
    align->AddButton(kSameHeight, T("По высоте"), 18, -1);
    align->AddSeparator();
    align->AddButton(kSpaceHorizontal, T("Равнение по горизонтали"), 23, -1);
    align->AddButton(kSpaceVertical, T("Равнение по вертикали"), 24, -1);

    RibbonPanel* zoom = home->AddPanel(T("Масштабирование"), 3, T("w"));
    zoom->AddButton(kAutoscale, T("Автомасштаб"), -1, 3);

    // 5. The looks, on the tab row.
    ribbon.AddTabRowElement(-1, T("Стили Corvane 3.2"), T("Изменить стиль"),
                            T("Выберите одну из тем оформления программы"), BuildLookMenu(ribbon.commands(), &ribbon),
                            true);

    // 6. The workspace category.
    RibbonCategory* workspace = ribbon.AddCategory(T(kWorkspaceCategory), categorySmall, categoryLarge);
    RibbonPanel* view = workspace->AddPanel(T("Отображение"), 7);
    view->AddCheckBox(kStatusBar, T("Строка состояния"));
    view->AddCheckBox(kPalettePane, T("Перечень компонентов ВП"));
    view->AddCheckBox(kPropertiesPane, T("Настраиваемые свойства"));
    view->AddCheckBox(kProjectTreePane, T("Список добавленных компонентов"));
    view->AddCheckBox(kWatchPane, T("Окно отладки"));
    view->AddCheckBox(kScrollLines, T("Видимость полос прокрутки при запущенном проекте"));
    RibbonPanel* mode = workspace->AddPanel(T("Режим работы"), 7);
    mode->AddCheckBox(kProgramFullScreen, T("Полноэкранный режим программы"));
    mode->AddCheckBox(kPagedFullScreen, T("Полноэкранный режим (постранично)"));
    mode->AddCheckBox(kGridLinkage, T("Включить привязку  к сетке"));
    RibbonPanel* exchange = workspace->AddPanel(T("Протоколы обмена"), 7);
    exchange->AddButton(kOpcTags, T("Теги OPC"), -1, 5);

    // 7. The configuration category.
    RibbonCategory* configuration = ribbon.AddCategory(T(kConfigurationCategory), categorySmall, categoryLarge);
    RibbonPanel* config = configuration->AddPanel(T("Конфигурация"));
    config->AddButton(kSaveConfiguration, T("Сохранить текущую конфигурацию"), 10, -1);
    config->AddCheckBox(kCheckConfiguration, T("Проверка конфигурации"));

    // 8. The quick-access bar.
    ribbon.SetQuickAccessCommands({kNewPage, kOpen, kSave});

    // 9. Help on the tab row.
    ribbon.AddTabRowElement(kHelpIndex, T("\na"), T("Справка"), {}, nullptr, true, small.icon(0));
}

}  // namespace orv::ribbon
