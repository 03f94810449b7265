// The fixture page's module: shows that it ran and what the shell answers.
const root = document.getElementById("root");
root.textContent = "fixture page";
root.dataset.loaded = "true";
