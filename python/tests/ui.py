"""Script windows and their controls, headless: defaults, values, conversions and errors."""
import math
import os

import harness
import qorv


def windows(c):
    w = qorv.UIWindow("Tools")
    c.eq("title", w.title, "Tools")
    # The floating frame's strip takes a few pixels of the 200.
    c.true("size", w.width == 300.0 and 190.0 <= w.height <= 200.0, (w.width, w.height))
    c.eq("visible", w.visible, True)
    w.visible = True
    c.eq("visible again", w.visible, True)
    c.raises("second Tools", NameError, "Every UIWindow name must be unique.", lambda: qorv.UIWindow("Tools"))
    c.raises("second Tools by keyword", NameError, "Every UIWindow name must be unique.",
             lambda: qorv.UIWindow(name="Tools"))
    w.width = 400
    c.eq("width", w.width, 400.0)
    plain = qorv.UIWindow()
    c.eq("default title", plain.title, "New Object")
    plain.title = "Renamed"
    c.eq("retitled", plain.title, "Renamed")
    plain.close()
    plain.close()

    buttons = [qorv.UIButton("one"), qorv.UIButton("two"), qorv.UIButton("three")]
    for b in buttons:
        w.addElement(b)
    got = w.getElements()
    c.eq("elements", [e.text for e in got], ["one", "two", "three"])
    c.true("new wrappers", all(type(e) is qorv.UIButton and e is not b for e, b in zip(got, buttons)), repr(got))
    w.addSpace(10)
    w.addElement(qorv.UIButton("after the space"))
    c.raises("space has no type", NotImplementedError, "The control is not implemented", w.getElements)
    w.clearElements()
    c.eq("cleared", w.getElements(), [])
    w.addReturn()
    w.addStretchSpace()
    c.raises("addElement(5)", TypeError, "The attribute value must be a Control", lambda: w.addElement(5))
    c.raises("addSpace('x')", TypeError, None, lambda: w.addSpace("x"))
    for name, value, text in [("title", 5, "The attribute value must be a string"),
                              ("visible", 1, "The attribute value must be a boolean"),
                              ("width", "wide", "The attribute value must be a float")]:
        c.raises("UIWindow." + name, TypeError, text, lambda: setattr(w, name, value))
    c.raises("del title", TypeError, "Cannot delete the attribute", lambda: delattr(w, "title"))


def abstract_types(c):
    for t in (qorv.UIControl, qorv.UIBaseSlider, qorv.UIBaseTextField):
        c.raises(t.__name__ + "()", TypeError, None, t)
    for t in (qorv.UIWindow, qorv.UIBaseSlider, qorv.UIBaseTextField, qorv.UIButton, qorv.UICheckBox, qorv.UILabel,
              qorv.UIListBox, qorv.UIColorPicker, qorv.UIDrawer, qorv.UIScrollBox):
        c.true(t.__name__ + " is a control", issubclass(t, qorv.UIControl), t.__mro__)
    c.true("slider bases", issubclass(qorv.UISliderInt, qorv.UIBaseSlider), qorv.UISliderInt.__mro__)
    c.true("field bases", issubclass(qorv.UITextFieldFloat, qorv.UIBaseTextField), qorv.UITextFieldFloat.__mro__)

    class Mine(qorv.UIButton):
        pass

    m = Mine("sub")
    c.true("subclass instance", type(m) is Mine, type(m))
    c.eq("subclass text", m.text, "sub")


def sliders(c):
    cases = [
        ("int 0..5", qorv.UISliderInt(min=0, max=5), 3, 0, 5),
        ("int -5..0", qorv.UISliderInt(-5, 0), -3, -5, 0),
        ("int default", qorv.UISliderInt(), 1, 0, 1),
        ("float default", qorv.UISliderFloat(), 0.5, 0.0, 1.0),
        ("float 2..4", qorv.UISliderFloat(2.0, 4.0, name="Amount"), 3.0, 2.0, 4.0),
        ("float min above max", qorv.UISliderFloat(1.0, 0.0), 0.0, 1.0, 0.0),
        ("int min equals max", qorv.UISliderInt(4, 4), 4, 4, 4),
    ]
    for name, s, value, low, high in cases:
        c.eq(name + " value", s.value, value)
        c.eq(name + " range", (s.min, s.max), (low, high))
        c.true(name + " not NaN", not (isinstance(s.value, float) and math.isnan(s.value)), s.value)
    s = qorv.UISliderFloat()
    for scale, want in [(0, 1.0), (-2, 1.0), (2.5, 2.5)]:
        s.logScale = scale
        c.eq("logScale %r" % scale, s.logScale, want)
    c.eq("log scale from the constructor", qorv.UISliderFloat(logScale=0).logScale, 1.0)
    s.logScaleCenter = 0.25
    c.eq("logScaleCenter", s.logScaleCenter, 0.25)
    s.value = 7.5
    c.eq("no range check on value", s.value, 7.5)
    s.min = 3
    c.eq("min from an int", s.min, 3.0)
    c.raises("NaN min", ValueError, "The slider range must be finite numbers", lambda: setattr(s, "min", math.nan))
    c.raises("inf max", ValueError, "The slider range must be finite numbers",
             lambda: qorv.UISliderFloat(0.0, math.inf))
    c.eq("range kept", (s.min, s.max), (3.0, 1.0))
    i = qorv.UISliderInt(0, 10)
    c.raises("int value 1.5", TypeError, "The attribute value must be an int", lambda: setattr(i, "value", 1.5))
    c.raises("float value 'x'", TypeError, "The attribute value must be a float", lambda: setattr(s, "value", "x"))
    c.raises("int slider min 2.5", TypeError, "The attribute value must be an int", lambda: setattr(i, "min", 2.5))
    c.raises("int slider bad args", TypeError, None, lambda: qorv.UISliderInt("a"))
    c.eq("int logScale is a float", i.logScale, 1.0)
    i.width = 0
    i.width = 120
    c.eq("width", i.width, 120.0)

    calls = []
    s.onChange = lambda: calls.append(1)
    c.true("callable kept", s.onChange is not None, repr(s.onChange))
    c.raises("callback 5", TypeError, "Callback function must be a Callable Object", lambda: setattr(s, "onChange", 5))
    c.true("old callable kept", callable(s.onChange), repr(s.onChange))
    s.value = 0.5
    c.eq("value writes fire nothing", calls, [])
    s.onChange = None
    c.eq("cleared", s.onChange, None)


def text_fields(c):
    t = qorv.UITextField("ignored")
    c.eq("text starts empty", t.value, "")
    t.value = "héllo"
    c.eq("text", t.value, "héllo")
    n = qorv.UITextFieldInt()
    f = qorv.UITextFieldFloat()
    c.eq("defaults", (n.value, f.value), (0, 0.0))
    n.value = -7
    f.value = 2
    c.eq("written", (n.value, f.value), (-7, 2.0))
    for name, field, value, text in [("str", t, 3, "The attribute value must be a string"),
                                     ("int", n, "3", "The attribute value must be an int"),
                                     ("float", f, None, "The attribute value must be a float")]:
        c.raises("field " + name, TypeError, text, lambda: setattr(field, "value", value))
    c.eq("field width", t.width, 0.0)
    t.width = 80
    c.eq("fixed width", t.width, 80.0)
    c.eq("no callables", (t.onChange, t.onCancel), (None, None))
    c.raises("del value", TypeError, "Cannot delete the attribute", lambda: delattr(n, "value"))


def buttons_and_labels(c, root):
    b = qorv.UIButton()
    c.eq("button text", b.text, "")
    b.text = "Go"
    b.lit = True
    b.frameless = True
    c.eq("button", (b.text, b.lit, b.frameless), ("Go", True, True))
    c.raises("padding of two", TypeError, "The attribute value must be a string", lambda: b.setIconPadding(1, 2))
    b.setIconPadding(1, 2, 3, 4)
    c.raises("relative icon", FileNotFoundError, "Could not create an icon from file provided.",
             lambda: b.setIcon("icon.tga"))
    c.raises("missing icon", FileNotFoundError, "Could not create an icon from file provided.",
             lambda: b.setIcon(root + "/none.tga"))
    c.raises("icon not a string", TypeError, "The attribute value must be a string", lambda: b.setIcon(5))
    # Damaged pictures: a PNG signature over nothing, a TGA header that promises more
    # pixels than follow.
    for name, data in [("damaged.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 20),
                       ("short.tga", bytes([0, 0, 2]) + bytes(9) + bytes([0, 4, 0, 4, 32, 0x28]) + bytes(10))]:
        with open(root + "/" + name, "wb") as f:
            f.write(data)
        c.raises("damaged icon " + name, FileNotFoundError, "Could not create an icon from file provided.",
                 lambda: b.setIcon(root + "/" + name))
    icon = root + "/icon.tga"
    harness.write_tga(icon, 4, 4, lambda x, y: (255, 0, 0, 255))
    b.setIcon(icon)

    box = qorv.UICheckBox("On")
    c.eq("check box", (box.label, box.value), ("On", False))
    box.value = True
    c.eq("checked", box.value, True)
    c.raises("check box 1", TypeError, "The attribute value must be a boolean", lambda: setattr(box, "value", 1))

    label = qorv.UILabel()
    c.eq("label", label.text, "New Object")
    label.fixedWidth = 50
    c.eq("label width", label.fixedWidth, 50.0)
    label.setMonospaced(True)
    label.setMonospaced(False)
    c.raises("monospaced 1", TypeError, None, lambda: label.setMonospaced(1))


def lists(c):
    lb = qorv.UIListBox("Kind")
    c.eq("list title", lb.title, "Kind")
    c.eq("nothing selected", lb.selectedItem, 4294967295)
    calls = []
    lb.onSelect = lambda: calls.append(lb.selectedItem)
    lb.addItem("a")
    lb.selectedItem = 0
    c.eq("selected", (lb.selectedItem, calls), (0, [0]))
    lb.addItem("b")
    lb.addItem("c")
    lb.selectedItem = 7
    c.eq("out of range keeps the index", (lb.selectedItem, calls), (0, [0]))
    lb.selectItemByName("C")
    c.eq("names are case-sensitive", (lb.selectedItem, calls), (0, [0]))
    lb.selectItemByName("c")
    c.eq("by name", (lb.selectedItem, calls), (2, [0, 2]))
    lb.selectNone()
    c.eq("none", (lb.selectedItem, calls), (4294967295, [0, 2]))
    c.raises("negative index", OverflowError, None, lambda: setattr(lb, "selectedItem", -1))
    c.raises("addItem(3)", TypeError, None, lambda: lb.addItem(3))
    c.raises("selectItemByName(None)", TypeError, None, lambda: lb.selectItemByName(None))
    lb.clearItems()
    c.eq("cleared", lb.selectedItem, 4294967295)
    lb.onMenuOpen = lambda: None
    c.true("menu callable", callable(lb.onMenuOpen), repr(lb.onMenuOpen))


def pickers(c):
    p = qorv.UIColorPicker("Tint")
    c.eq("picker title", p.title, "Tint")
    c.eq("white", p.color, [1.0, 1.0, 1.0])
    p.color = [0, 0.5, 1]
    c.eq("written", p.color, [0.0, 0.5, 1.0])
    for name, value in [("tuple", (0, 0, 0)), ("two", [0, 0]), ("four", [0, 0, 0, 0]), ("None", None)]:
        c.raises("color " + name, TypeError, "The attribute value must be a list of 3 floats",
                 lambda: setattr(p, "color", value))
    c.raises("color element", TypeError, "The attribute value must be a float", lambda: setattr(p, "color", [0.25, "x", 0]))
    c.eq("elements before the bad one stored", p.color, [0.25, 0.5, 1.0])


def containers(c):
    main = qorv.UIWindow("Containers")
    d = qorv.UIDrawer()
    c.eq("drawer", (d.title, d.open, d.containedControl), ("Drawer", True, None))
    d.containedControl = qorv.UIButton("not a window")
    c.eq("a button is ignored", d.containedControl, None)
    c.raises("drawer 5", TypeError, "The attribute value must be a Control", lambda: setattr(d, "containedControl", 5))
    inner = qorv.UIWindow("Inner")
    inner.addElement(qorv.UILabel("inside"))
    d.containedControl = inner
    c.true("contents", type(d.containedControl) is qorv.UIWindow, repr(d.containedControl))
    c.eq("contents title", d.containedControl.title, "Inner")
    # The window left the plug-in's windows: its title is free again.
    again = qorv.UIWindow("Inner")
    again.close()
    calls = []
    d.onOpenClose = lambda: calls.append(d.open)
    d.open = False
    d.open = False
    d.open = True
    c.eq("open and close", calls, [False, True])
    main.addElement(d)

    s = qorv.UIScrollBox("ignored", x=1)
    c.eq("empty scroll box", s.containedControl, None)
    s.containedControl = qorv.UILabel()
    c.eq("a label is ignored", s.containedControl, None)
    scrolled = qorv.UIWindow("Scrolled")
    s.containedControl = scrolled
    c.eq("scroll contents", s.containedControl.title, "Scrolled")
    main.addElement(s)
    c.eq("main holds both", [type(e).__name__ for e in main.getElements()], ["UIDrawer", "UIScrollBox"])


BAD_VALUES = [None, "", 2 ** 70, -2 ** 70, float("nan"), float("inf"), [], list(range(1000)), object()]


def sweep(c):
    """Every attribute and method of every UI type with bad values: a value or an exception."""
    made = [qorv.UIWindow("Sweep"), qorv.UISliderFloat(), qorv.UISliderInt(), qorv.UITextField(),
            qorv.UITextFieldInt(), qorv.UITextFieldFloat(), qorv.UIButton(), qorv.UICheckBox(), qorv.UILabel(),
            qorv.UIListBox(), qorv.UIColorPicker(), qorv.UIDrawer(), qorv.UIScrollBox()]
    for control in made:
        for name in dir(type(control)):
            if name.startswith("_") or name in ("close", "visible"):
                continue
            member = getattr(type(control), name)
            for value in BAD_VALUES:
                try:
                    if callable(member):
                        getattr(control, name)(value)
                    else:
                        setattr(control, name, value)
                        getattr(control, name)
                except Exception:
                    pass
    made[0].close()
    c.true("sweep survived", True)


DOCS = [
    (qorv.UIWindow.addElement, "addElement(child: qorv.UIControl)"),
    (qorv.UIWindow.getElements, "getElements() -> List[qorv.UIControl]"),
    (qorv.UIWindow.title, "title: str"),
    (qorv.UISliderFloat.logScaleCenter, "logScaleCenter: float"),
    (qorv.UISliderInt.min, "min: int"),
    (qorv.UIBaseSlider.onChange, "onChange: Callable[[], None]"),
    (qorv.UIButton.setIconPadding,
     "setIconPadding(left: float = 0, right: float = 0, top: float = 0, bottom: float = 0)"),
    (qorv.UIListBox.selectedItem, "selectedItem: int"),
    (qorv.UIColorPicker.color, "color: List[float]"),
    (qorv.UIDrawer.containedControl, "containedControl: qorv.Control"),
    (qorv.UIScrollBox.containedControl, "containedControl: qorv.UIWindow"),
    (qorv.UILabel.setMonospaced, "setMonospaced(monospaced: bool)"),
]

TYPE_DOCS = [
    (qorv.UIControl, "User Interface Control"),
    (qorv.UIWindow, "UIWindow"),
    (qorv.UISliderInt, "UI slider that exclusively works with int values."),
    (qorv.UITextField, "UI text field, useful for entering in text data."),
    (qorv.UIScrollBox, "UIScrollBox"),
]


def main(c):
    root = os.environ["TEST_ROOT"]
    windows(c)
    abstract_types(c)
    sliders(c)
    text_fields(c)
    buttons_and_labels(c, root)
    lists(c)
    pickers(c)
    containers(c)
    sweep(c)
    for member, line in DOCS:
        c.eq("docstring", member.__doc__.split("\n")[0], line)
    for t, doc in TYPE_DOCS:
        c.eq("type docstring", t.__doc__, doc)


harness.run(main)
