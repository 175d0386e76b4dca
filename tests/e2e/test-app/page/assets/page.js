// The test program's page: shows that module scripts from the app load.
document.getElementById("root").textContent = "Larkpen test page";
window.pageScriptRan = true;
