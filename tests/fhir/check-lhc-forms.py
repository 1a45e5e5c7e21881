"""Checks the page LHC-Forms drew (the DOM Chromium dumped) against the questionnaire it showed:
every role comment of one question is on the page as text, labelled by its role and in role
order, both in the form's text outside any script and in what a reader sees (innerText), and no
markup shows as text.
    check-lhc-forms.py QUESTIONNAIRE_JSON DOM_HTML QUESTION_LINK_ID MIN_COMMENTS
Exit 0 when all holds; 1 with one line for each fault."""
import json
import re
import sys
from html.parser import HTMLParser

SKIPPED = {"script", "style", "template", "noscript"}
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
MARKUP = re.compile(r"<[A-Za-z/!?]|&(?:[A-Za-z]+|#[0-9]+|#x[0-9A-Fa-f]+);")


class PageText(HTMLParser):
    """The text of the page outside scripts: the title, the form's text nodes and #visible-text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []  # (tag, id) of the open elements
        self.title, self.form, self.visible = [], [], []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.stack.append((tag, dict(attrs).get("id")))

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        tags = [t for t, _ in self.stack]
        ids = [i for _, i in self.stack]
        if SKIPPED & set(tags):
            return
        if "title" in tags:
            self.title.append(data)
        elif "visible-text" in ids:
            self.visible.append(data)
        elif "form" in ids:
            self.form.append(data)


def plain(text):
    return " ".join(text.split())


def main():
    questionnaire_path, dom_path, question, min_comments = sys.argv[1:5]
    with open(questionnaire_path, encoding="utf-8") as f:
        items = json.load(f)["item"]
    owner = next((i for i in items if i.get("linkId") == question), None)
    if owner is None:
        sys.exit(f"the questionnaire has no question {question}")
    comments = [c for c in owner.get("item", [])
                if c.get("linkId", "").startswith(question + ".comment.")]
    if len(comments) < int(min_comments):
        sys.exit(f"question {question} has {len(comments)} role comments, not {min_comments}")

    page = PageText()
    with open(dom_path, encoding="utf-8") as f:
        page.feed(f.read())
    faults = []
    title = plain("".join(page.title))
    if title != "rendered":
        faults.append(f"LHC-Forms did not draw the form (page title {title!r})")
    texts = {"the form's text": plain(" ".join(page.form)),
             "the text a reader sees": plain("".join(page.visible))}
    for where, text in texts.items():
        if not text:
            faults.append(f"{where} is empty")
            continue
        position = 0
        for comment in comments:
            # The label and the text are apart on the page by a margin, not always by a space.
            shown = re.compile(re.escape(plain(comment.get("prefix", ""))) + r"\s*" +
                               re.escape(plain(comment.get("text", ""))))
            found = shown.search(text, position)
            if found:
                position = found.end()
            else:
                where_else = " (out of role order)" if shown.search(text) else ""
                faults.append(f"{comment['linkId']} is not in {where}{where_else}: "
                              f"{comment.get('prefix', '')} {comment.get('text', '')[:70]!r}")
        for match in MARKUP.finditer(text):
            faults.append(f"markup shows as text in {where}: "
                          f"{text[max(0, match.start() - 30):match.end() + 30]!r}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"question {question}: {len(comments)} role comments on the page, labelled and in "
          f"role order; no markup shows as text")


main()
