"""The pages a release carries beside the programs: the README and the
docs/ pages it links to, as paths relative to the repository's root."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def pages():
    """README.md and every docs/*.md, with / separators, sorted."""
    docs = sorted(name for name in os.listdir(os.path.join(ROOT, "docs")) if name.endswith(".md"))
    return ["README.md"] + [f"docs/{name}" for name in docs]
