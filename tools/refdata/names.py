"""Day and month names of the languages of the world clock's words database, from Babel's copy
of the Unicode locale data.

    names.py OUTPUT_FILE
Lines, tab-separated: language  locale  day|month  format|stand-alone  index (0 = Monday or
January)  name; and  language  locale  day  initial  index  the first character of the day's name
(the format form), as a calendar's column heads show it.
"""
import sys

from babel import Locale

# The languages of words.db with their locale names (tools/kxdata.cpp).
LANGUAGES = [
    ("Arabic", "ar"), ("Catalan", "ca"), ("Chinese", "zh"), ("Croatian", "hr"), ("Czech", "cs"),
    ("Danish", "da"), ("Dutch", "nl"), ("Finnish", "fi"), ("French", "fr"), ("German", "de"),
    ("Greek", "el"), ("Hebrew", "he"), ("Hindi", "hi"), ("Hungarian", "hu"), ("Indonesian", "id"),
    ("Irish", "ga"), ("Italian", "it"), ("Japanese", "ja"), ("Korean", "ko"), ("Norwegian", "nb"),
    ("Polish", "pl"), ("Portuguese", "pt"), ("Romanian", "ro"), ("Russian", "ru"), ("Spanish", "es"),
    ("Swedish", "sv"), ("Thai", "th"), ("Turkish", "tr"), ("Ukrainian", "uk"), ("Vietnamese", "vi"),
    ("Welsh", "cy"),
]

with open(sys.argv[1], "w", encoding="utf-8") as out:
    for name, tag in LANGUAGES:
        locale = Locale.parse(tag)
        for form in ("format", "stand-alone"):
            days = locale.days[form]["wide"]
            for i in range(7):  # Babel counts Monday as 0, as the calendar does
                print(f"{name}\t{tag}\tday\t{form}\t{i}\t{days[i]}", file=out)
                if form == "format":
                    print(f"{name}\t{tag}\tday\tinitial\t{i}\t{days[i][0]}", file=out)
            months = locale.months[form]["wide"]
            for i in range(12):
                print(f"{name}\t{tag}\tmonth\t{form}\t{i}\t{months[i + 1]}", file=out)
