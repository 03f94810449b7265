// The help articles built into the page, in both languages. Slugs are the
// same in both; the help screen picks the list of the page's language.
export interface Section {
  heading: string;
  paragraphs?: string[];
  steps?: string[];
  shortcuts?: Array<{ keys: string; action: string }>;
}

export interface Article {
  slug: string;
  title: string;
  summary: string;
  keywords: string[];
  sections: Section[];
}

export const kArticleSlugs = [
  "getting-started", "uploading-and-sync", "sharing", "security-and-2fa", "plans-and-billing",
  "favorites-recent-and-tags", "searching", "keyboard-shortcuts",
] as const;

const en: Article[] = [
  {
    slug: "getting-started", title: "Getting started", summary: "Find your way around your drive and its folders.",
    keywords: ["start", "home", "drive", "folders"],
    sections: [{ heading: "Your drive", paragraphs: ["Home shows your recent files, your storage and what others shared with you.", "My files holds the folders of your personal drive."] }],
  },
  {
    slug: "uploading-and-sync", title: "Uploading and sync", summary: "Add files from this computer and keep folders in sync.",
    keywords: ["upload", "sync", "folder", "desktop"],
    sections: [{ heading: "Uploading files", steps: ["Open the folder the files go into.", "Drop the files onto the list or choose Upload."] },
      { heading: "Syncing folders", paragraphs: ["Synced folders on this computer follow the changes made on the service."] }],
  },
  {
    slug: "sharing", title: "Sharing", summary: "Share files and folders with people, groups and links.",
    keywords: ["share", "link", "people", "permissions"],
    sections: [{ heading: "Share an item", steps: ["Select the item.", "Choose Share and add people or create a link."] }],
  },
  {
    slug: "security-and-2fa", title: "Security and two-factor authentication", summary: "Protect your account with a second sign-in step.",
    keywords: ["security", "2fa", "password", "authenticator"],
    sections: [{ heading: "Turn on two-factor authentication", steps: ["Open Settings.", "Choose Security and follow the steps."] }],
  },
  {
    slug: "plans-and-billing", title: "Plans and billing", summary: "Change your plan, storage and payment details.",
    keywords: ["plan", "billing", "storage", "invoice"],
    sections: [{ heading: "Changing the plan", paragraphs: ["Owners change the organization's plan from Billing."] }],
  },
  {
    slug: "favorites-recent-and-tags", title: "Favorites, recent and tags", summary: "Star items, return to recent files and label items with tags.",
    keywords: ["favorite", "star", "recent", "tags"],
    sections: [{ heading: "Starring", paragraphs: ["Starred items appear under Favorites."] },
      { heading: "Tags", paragraphs: ["Tags label items so that you can filter folders and searches by them."] }],
  },
  {
    slug: "searching", title: "Searching", summary: "Find files by name, by content, by type or by date.",
    keywords: ["search", "find", "filter", "content"],
    sections: [{ heading: "Search by name and content", paragraphs: ["Searches look at names in the current drive and at the text inside files."] }],
  },
  {
    slug: "keyboard-shortcuts", title: "Keyboard shortcuts", summary: "Work faster in the file lists with the keyboard.",
    keywords: ["keyboard", "shortcuts", "keys"],
    sections: [{ heading: "File lists", shortcuts: [
      { keys: "Ctrl+A", action: "Select all" }, { keys: "Escape", action: "Clear the selection" }, { keys: "Enter", action: "Open" },
      { keys: "F2", action: "Rename" }, { keys: "Delete", action: "Move to the trash" }, { keys: "D", action: "Download" },
      { keys: "S", action: "Star" }, { keys: "Shift+N", action: "New folder" }, { keys: "U", action: "Upload" }, { keys: "?", action: "Shortcut list" },
    ] }],
  },
];

const ar: Article[] = [
  {
    slug: "getting-started", title: "البدء", summary: "تعرّف على مساحتك ومجلداتها.",
    keywords: ["بدء", "الرئيسية", "مساحة", "مجلدات"],
    sections: [{ heading: "مساحتك", paragraphs: ["تعرض الرئيسية ملفاتك الأخيرة ومساحة التخزين وما شاركه الآخرون معك.", "تضم ملفاتي مجلدات مساحتك الشخصية."] }],
  },
  {
    slug: "uploading-and-sync", title: "الرفع والمزامنة", summary: "أضف ملفات من هذا الحاسوب وأبقِ المجلدات متزامنة.",
    keywords: ["رفع", "مزامنة", "مجلد"],
    sections: [{ heading: "رفع الملفات", steps: ["افتح المجلد الذي ستوضع فيه الملفات.", "أفلت الملفات على القائمة أو اختر رفع."] }],
  },
  {
    slug: "sharing", title: "المشاركة", summary: "شارك الملفات والمجلدات مع الأشخاص والمجموعات وبالروابط.",
    keywords: ["مشاركة", "رابط", "أشخاص", "صلاحيات"],
    sections: [{ heading: "مشاركة عنصر", steps: ["حدد العنصر.", "اختر مشاركة وأضف أشخاصاً أو أنشئ رابطاً."] }],
  },
  {
    slug: "security-and-2fa", title: "الأمان والتحقق بخطوتين", summary: "احمِ حسابك بخطوة دخول ثانية.",
    keywords: ["أمان", "2fa", "كلمة المرور", "مصادقة"],
    sections: [{ heading: "تفعيل التحقق بخطوتين", steps: ["افتح الإعدادات.", "اختر الأمان واتبع الخطوات."] }],
  },
  {
    slug: "plans-and-billing", title: "الخطط والفوترة", summary: "غيّر خطتك ومساحة التخزين وبيانات الدفع.",
    keywords: ["خطة", "فوترة", "تخزين", "فاتورة"],
    sections: [{ heading: "تغيير الخطة", paragraphs: ["يغيّر المالكون خطة المؤسسة من صفحة الفوترة."] }],
  },
  {
    slug: "favorites-recent-and-tags", title: "المفضلة والأخيرة والوسوم", summary: "ميّز العناصر بنجمة وعد إلى الملفات الأخيرة وصنّف العناصر بالوسوم.",
    keywords: ["مفضلة", "نجمة", "الأخيرة", "وسوم"],
    sections: [{ heading: "التمييز بنجمة", paragraphs: ["تظهر العناصر المميزة بنجمة في المفضلة."] }],
  },
  {
    slug: "searching", title: "البحث", summary: "اعثر على الملفات بالاسم أو بالمحتوى أو بالنوع أو بالتاريخ.",
    keywords: ["بحث", "عثور", "تصفية", "محتوى"],
    sections: [{ heading: "البحث بالاسم والمحتوى", paragraphs: ["يبحث في أسماء المساحة الحالية وفي النصوص داخل الملفات."] }],
  },
  {
    slug: "keyboard-shortcuts", title: "اختصارات لوحة المفاتيح", summary: "اعمل أسرع في قوائم الملفات بلوحة المفاتيح.",
    keywords: ["لوحة المفاتيح", "اختصارات", "مفاتيح"],
    sections: [{ heading: "قوائم الملفات", shortcuts: [
      { keys: "Ctrl+A", action: "تحديد الكل" }, { keys: "Escape", action: "إلغاء التحديد" }, { keys: "Enter", action: "فتح" },
      { keys: "F2", action: "إعادة التسمية" }, { keys: "Delete", action: "نقل إلى سلة المهملات" }, { keys: "D", action: "تنزيل" },
      { keys: "S", action: "تمييز بنجمة" }, { keys: "Shift+N", action: "مجلد جديد" }, { keys: "U", action: "رفع" }, { keys: "?", action: "قائمة الاختصارات" },
    ] }],
  },
];

export function helpArticles(language: string): Article[] {
  return language === "en" ? en : ar;
}
